#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/shell_services.h"

namespace pellix::testing {

// Answers every dialog with the next scripted choice (nullopt stands for a cancel) and records the
// filters and titles it was shown.
class ScriptedDialogs final : public core::FileDialogs {
  public:
    std::vector<std::optional<core::DialogChoice>> answers;
    std::vector<std::vector<core::DialogFilter>> shown_filters;
    std::vector<std::string> shown_titles;

    void choose(const std::filesystem::path& path) {
        answers.push_back(core::DialogChoice{path, path.string()});
    }
    void cancel() { answers.push_back(std::nullopt); }

    std::optional<core::DialogChoice> open_file(std::span<const core::DialogFilter> filters) override {
        shown_filters.emplace_back(filters.begin(), filters.end());
        return next();
    }
    std::optional<core::DialogChoice> pick_folder(std::string_view title) override {
        shown_titles.emplace_back(title);
        return next();
    }

  private:
    std::optional<core::DialogChoice> next() {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

}  // namespace pellix::testing

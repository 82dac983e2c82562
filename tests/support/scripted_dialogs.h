/*
 * Plays the user's part in file dialogs from queues that the test fills beforehand. The open_file,
 * save_file and pick_folder dialogs draw from one shared queue, so choices must be pushed in the
 * order those dialogs will open, whatever their kind. Nothing here is locked, so the test and the
 * code it runs must not touch the object from two threads at once.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/shell_services.h"

namespace pellix::testing {

// Answers every dialog with the next scripted choice (nullopt stands for a cancel) and records the
// filters, titles and suggested names it was shown. The several-files dialog takes its answers from
// `file_lists`.
class ScriptedDialogs final : public core::FileDialogs {
  public:
    std::vector<std::optional<core::DialogChoice>> answers;
    std::vector<std::optional<std::vector<core::DialogChoice>>> file_lists;
    std::vector<std::vector<core::DialogFilter>> shown_filters;
    std::vector<std::string> shown_titles;
    std::vector<std::string> suggested_names;

    // For example, choose(a), cancel(), choose(b) makes the next three single-answer dialogs give
    // a, nullopt and b.
    void choose(const std::filesystem::path& path) {
        answers.push_back(core::DialogChoice{path, path.string()});
    }
    void cancel() { answers.push_back(std::nullopt); }

    std::optional<core::DialogChoice> open_file(std::span<const core::DialogFilter> filters) override {
        // The filters are copied because a span only views the caller's array, which may be gone
        // when the test looks.
        shown_filters.emplace_back(filters.begin(), filters.end());
        return next();
    }
    std::optional<std::vector<core::DialogChoice>> open_files(
        std::span<const core::DialogFilter> filters) override {
        shown_filters.emplace_back(filters.begin(), filters.end());
        // Running out of lists reads as a cancel, just like a scripted nullopt.
        if (file_lists.empty()) return std::nullopt;
        auto answer = file_lists.front();
        file_lists.erase(file_lists.begin());
        return answer;
    }
    std::optional<core::DialogChoice> save_file(std::span<const core::DialogFilter> filters,
                                                std::string_view suggested_name) override {
        shown_filters.emplace_back(filters.begin(), filters.end());
        suggested_names.emplace_back(suggested_name);
        return next();
    }
    std::optional<core::DialogChoice> pick_folder(std::string_view title) override {
        shown_titles.emplace_back(title);
        return next();
    }

  private:
    // Takes the oldest answer; an empty queue gives nullopt, so an unscripted dialog counts as
    // cancelled.
    std::optional<core::DialogChoice> next() {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

}  // namespace pellix::testing

/*
 * Test doubles for the services through which commands reach the desktop: allowing a folder,
 * opening a path, and the program window. The first two record the paths they get, in call order,
 * for a test to compare. The window passes open_path on to whichever opener it was built with, so
 * opens made through it can be recorded too.
 */
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "../core/long_ops_fixture.h"
#include "commands/window_commands.h"
#include "core/runtime.h"
#include "core/shell_services.h"

namespace pellix::testing {

class RecordingScope final : public core::AssetScope {
  public:
    std::vector<std::filesystem::path> admitted;
    // The flag is ignored and the call succeeds, so a test sees just which folders were asked for.
    platform::IoResult<void> allow_directory(const std::filesystem::path& folder, bool) override {
        admitted.push_back(folder);
        return {};
    }
};

class RecordingOpener final : public core::PathOpener {
  public:
    std::vector<std::filesystem::path> opened;
    // While set, open_path returns an error and records nothing, so `opened` holds successful
    // opens only.
    bool fail = false;
    platform::IoResult<void> open_path(const std::filesystem::path& path) override {
        if (fail)
            return std::unexpected(platform::IoError::custom(platform::IoKind::other, "no file manager"));
        opened.push_back(path);
        return {};
    }
};

// The program window of the commands that open files through it; it only opens, through `opener`.
class OpeningWindow final : public commands::ProgramWindow {
  public:
    explicit OpeningWindow(core::PathOpener& opener) : opener_(opener) {}
    std::expected<void, std::string> show_main_window() override { return {}; }
    bool is_main_window(std::string_view) const override { return true; }
    commands::JsonText material_capabilities() override { return {"{}"}; }
    core::Result<commands::JsonText> apply_material(std::string_view, std::string_view, std::string_view,
                                                    std::uint8_t) override {
        return commands::JsonText{"{}"};
    }
    platform::IoResult<void> open_path(const std::filesystem::path& path) override {
        return opener_.open_path(path);
    }

  private:
    // Held by reference: the opener must outlive the window.
    core::PathOpener& opener_;
};

}  // namespace pellix::testing

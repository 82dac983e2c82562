#pragma once

#include "app/window_material.h"
#include "commands/window_commands.h"
#include "webview/shell.h"

namespace pellix::app {

// The program's window for the window commands: the window host and the material effects it
// offers. Files and folders are opened with the host's default handler.
class ShellProgramWindow final : public commands::ProgramWindow {
  public:
    ShellProgramWindow(webview::Shell& shell, MaterialEffects& material)
        : shell_(shell), material_(material) {}

    std::expected<void, std::string> show_main_window() override;
    bool is_main_window(std::string_view window_label) const override;
    commands::JsonText material_capabilities() override;
    core::Result<commands::JsonText> apply_material(std::string_view requested, std::string_view theme,
                                                    std::string_view tint,
                                                    std::uint8_t transparency) override;
    platform::IoResult<void> open_path(const std::filesystem::path& path) override;

  private:
    webview::Shell& shell_;
    MaterialEffects& material_;
};

}  // namespace pellix::app

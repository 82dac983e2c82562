#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "commands/command_handler.h"
#include "commands/command_reply.h"
#include "core/error.h"
#include "core/shell_services.h"

// The commands that act on the program's window: showing it and the material behind its content.
namespace pellix::commands {

// The program's window and its shell as the commands see them; the application shell implements
// it over the window host. Window operations are called on the thread that delivers the call.
class ProgramWindow : public core::PathOpener {
  public:
    // Makes the main window visible (nothing else); the shell's refusal as its text, "Main window
    // unavailable" when there is no main window.
    virtual std::expected<void, std::string> show_main_window() = 0;
    // Whether a call from the window with this label comes from the main window.
    virtual bool is_main_window(std::string_view window_label) const = 0;
    // What the windowing system offers: {"platform", "build", "supported"}.
    virtual JsonText material_capabilities() = 0;
    // Applies `requested` (a material name the argument decoder accepted) with the theme, tint and
    // transparency, falling back towards the solid surface when the request cannot be met; answers
    // {"requested", "actual", "fallback", "reason"}. Invalid settings are "window_material".
    virtual core::Result<JsonText> apply_material(std::string_view requested, std::string_view theme,
                                                  std::string_view tint, std::uint8_t transparency) = 0;
};

namespace handlers {
// null, or the shell's refusal as a plain string.
void show_main_window(const CommandArgs& args, CommandContext& context, Reply& reply);
void window_material_capabilities(const CommandArgs& args, CommandContext& context, Reply& reply);
// Refused with the plain string "current webview is not a WebviewWindow" unless the call comes from
// the main window.
void apply_window_material(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

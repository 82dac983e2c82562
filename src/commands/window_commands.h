#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>

#include "commands/command_args.h"
#include "commands/command_context.h"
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

// null, or the shell's refusal as a plain string.
void show_main_window(ProgramWindow& window, Reply& reply);

core::Result<JsonText> window_material_capabilities(ProgramWindow& window);

struct ApplyWindowMaterialArgs {
    std::string requested;
    std::string theme;
    std::string tint;
    std::uint8_t transparency = 0;
};
template <>
struct ArgFields<ApplyWindowMaterialArgs> {
    static constexpr auto fields = std::tuple{
        arg("requested", &ApplyWindowMaterialArgs::requested, kWindowMaterial),
        arg("theme", &ApplyWindowMaterialArgs::theme),
        arg("tint", &ApplyWindowMaterialArgs::tint),
        arg("transparency", &ApplyWindowMaterialArgs::transparency),
    };
};

// Refused with the plain string "current webview is not a WebviewWindow" unless the call comes from
// the main window.
void apply_window_material(ProgramWindow& window, const CommandContext& context, Reply& reply,
                           const ApplyWindowMaterialArgs& args);

}  // namespace pellix::commands

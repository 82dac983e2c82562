/*
 * Passes window commands on to the program window and answers through the reply or the returned
 * result. Two of them take the reply itself because they can refuse with a plain string instead of
 * a backend error.
 */
#include "commands/window_commands.h"

namespace pellix::commands {

void show_main_window(ProgramWindow& window, Reply& reply) {
    auto shown = window.show_main_window();
    if (!shown) {
        reply.reject(shown.error());
        return;
    }
    respond(reply, core::Result<void>());
}

core::Result<JsonText> window_material_capabilities(ProgramWindow& window) {
    return window.material_capabilities();
}

void apply_window_material(ProgramWindow& window, const CommandContext& context, Reply& reply,
                           const ApplyWindowMaterialArgs& args) {
    // Checked before any change, on the label from the call's context rather than from its
    // arguments.
    if (!window.is_main_window(context.window_label)) {
        reply.reject("current webview is not a WebviewWindow");
        return;
    }
    respond(reply, window.apply_material(args.requested, args.theme, args.tint, args.transparency));
}

}  // namespace pellix::commands

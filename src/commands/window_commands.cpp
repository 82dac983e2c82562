#include "commands/window_commands.h"

namespace pellix::commands::handlers {

void show_main_window(const CommandArgs&, CommandContext& context, Reply& reply) {
    auto shown = context.window.show_main_window();
    if (!shown) {
        reply.reject(shown.error());
        return;
    }
    respond(reply, core::Result<void>());
}

void window_material_capabilities(const CommandArgs&, CommandContext& context, Reply& reply) {
    respond(reply, core::Result<JsonText>(context.window.material_capabilities()));
}

void apply_window_material(const CommandArgs& args, CommandContext& context, Reply& reply) {
    if (!context.window.is_main_window(context.window_label)) {
        reply.reject("current webview is not a WebviewWindow");
        return;
    }
    respond(reply, context.window.apply_material(args.enumerated("requested"), args.text("theme"),
                                                 args.text("tint"), args.small_integer("transparency")));
}

}  // namespace pellix::commands::handlers

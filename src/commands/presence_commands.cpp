#include "commands/presence_commands.h"

namespace pellix::commands {

std::string discord_presence_context(core::Backend& backend, const core::View& view,
                                     const core::Preferences& preferences) {
    core::store_presence_context(*backend.presence_state, view, preferences);
    return std::string(core::presence_status_text(core::read_presence_status(*backend.presence_state)));
}

namespace handlers {

void discord_presence_context(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, core::Result<std::string>(commands::discord_presence_context(
                       *context.services.backend, args.view("view"), args.preferences("preferences"))));
}

}  // namespace handlers

}  // namespace pellix::commands

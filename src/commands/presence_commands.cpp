#include "commands/presence_commands.h"

namespace pellix::commands {

std::string discord_presence_context(core::Backend& backend, const presence::View& view,
                                     const presence::Preferences& preferences) {
    presence::PresenceState& state = *presence::presence_state(backend);
    presence::store_presence_context(state, view, preferences);
    return std::string(presence::presence_status_text(presence::read_presence_status(state)));
}

namespace handlers {

void discord_presence_context(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, core::Result<std::string>(commands::discord_presence_context(
                       *context.services.backend, args.view("view"), args.preferences("preferences"))));
}

}  // namespace handlers

}  // namespace pellix::commands

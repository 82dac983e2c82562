/*
 * Stores the page's report before reading the worker's status, so the answer is the status as it
 * stands after the store.
 */
#include "commands/presence_commands.h"

namespace pellix::commands {

std::string discord_presence_context(core::Backend& backend, const PresenceContextArgs& args) {
    presence::PresenceState& state = *presence::presence_state(backend);
    presence::store_presence_context(state, args.view, args.preferences);
    return std::string(presence::presence_status_text(presence::read_presence_status(state)));
}

}  // namespace pellix::commands

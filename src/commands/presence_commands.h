#pragma once

#include <string>

#include "commands/command_handler.h"
#include "core/backend.h"
#include "presence/presence_state.h"

// The page's report to the Discord presence worker.
namespace pellix::commands {

// Hands the page's view and presence preferences to the presence worker and answers its
// connection state: "disabled", "unavailable" or "connected".
std::string discord_presence_context(core::Backend& backend, const presence::View& view,
                                     const presence::Preferences& preferences);

namespace handlers {
void discord_presence_context(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

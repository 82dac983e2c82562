#pragma once

#include <string>
#include <tuple>

#include "commands/command_args.h"
#include "core/backend.h"
#include "presence/presence_state.h"

// The page's report to the Discord presence worker.
namespace pellix::commands {

// Hands the page's view and presence preferences to the presence worker and answers its
// connection state: "disabled", "unavailable" or "connected".
struct PresenceContextArgs {
    presence::View view;
    presence::Preferences preferences;
};
template <>
struct ArgFields<PresenceContextArgs> {
    static constexpr auto fields = std::tuple{
        arg("view", &PresenceContextArgs::view),
        arg("preferences", &PresenceContextArgs::preferences),
    };
};
std::string discord_presence_context(core::Backend& backend, const PresenceContextArgs& args);

}  // namespace pellix::commands

#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/error.h"
#include "presence/presence_state.h"

// The commands the dispatcher answers itself that work on the backend's state.
namespace pellix::app {

// Replaces the settings with their defaults, keeping `instances_path` and `active_account`, and
// saves settings.json. The reset stays in memory when saving fails.
core::Result<void> reset_backend_settings(core::Backend& backend);

// Hands the page's view and presence preferences to the presence worker and answers its
// connection state: "disabled", "unavailable" or "connected".
std::string discord_presence_context(core::Backend& backend, const presence::View& view,
                                     const presence::Preferences& preferences);

// Whether a game the launcher started runs for the instance.
using GameRunning = std::function<bool(std::string_view instance_id)>;

// The recent game sessions of every available instance, newest first: at most 20 per instance and
// 100 in all, read from the names of the "pellix-<seconds>-<uuid>.log" files in each instance's
// "logs" folder. No file is opened.
core::Result<nlohmann::json> game_log_sessions(core::Backend& backend, const GameRunning& game_running);

// The start time in a session file name: every leading "pellix-" removed, then the digits up to the
// first "-" or "." as an unsigned 64-bit number (a leading "+" allowed); 0 for anything else.
std::uint64_t session_started_at(std::string_view file_name);

}  // namespace pellix::app

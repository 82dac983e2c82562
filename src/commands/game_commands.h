#pragma once

#include <nlohmann/json.hpp>

#include "commands/command_handler.h"
#include "core/backend.h"
#include "core/error.h"

// The commands of the running game and its past sessions, answered from the launch module:
// stop_instance, game_log_sessions, game_logs, read_game_log, open_game_log, and clear_activity,
// which empties the activity feed.
namespace pellix::commands {

// The reply of game_log_sessions: the recent sessions of every available instance, newest first (at
// most 20 per instance and 100 in all), as an array of session records in their declared member
// order.
core::Result<nlohmann::ordered_json> game_log_sessions(core::Backend& backend);

// open_game_log hands the file to the program window's shell.
namespace handlers {
void stop_instance(const CommandArgs& args, CommandContext& context, Reply& reply);
void game_log_sessions(const CommandArgs& args, CommandContext& context, Reply& reply);
void game_logs(const CommandArgs& args, CommandContext& context, Reply& reply);
void read_game_log(const CommandArgs& args, CommandContext& context, Reply& reply);
void open_game_log(const CommandArgs& args, CommandContext& context, Reply& reply);
void clear_activity(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

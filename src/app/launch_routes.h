#pragma once

#include "app/command_args.h"
#include "app/command_table.h"
#include "core/backend.h"
#include "webview/invoke.h"
#include "webview/shell.h"

// The commands of the running game and its logs: stop_instance, game_logs, read_game_log,
// open_game_log, answered from the launch module, and clear_activity.
namespace pellix::app {

// True when `spec` names one of these commands, by which time the call has been answered. Log files
// are opened with the shell's opener.
bool route_launch_command(const CommandSpec& spec, const CommandArgs& args, core::Backend& backend,
                          webview::Shell& shell, webview::InvokeResponder& reply);

}  // namespace pellix::app

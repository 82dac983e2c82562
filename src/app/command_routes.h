#pragma once

#include "app/command_args.h"
#include "app/command_table.h"
#include "commands/command_services.h"
#include "webview/invoke.h"

// The commands whose bodies live in the command layer: their arguments read from the decoded call,
// the body run, and the call answered with its value or error.
namespace pellix::app {

// True when `spec` names one of these commands, by which time the call has been answered.
bool route_command_body(const CommandSpec& spec, const CommandArgs& args, commands::CommandServices& services,
                        webview::InvokeResponder& reply);

}  // namespace pellix::app

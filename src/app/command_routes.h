#pragma once

#include <string_view>

#include "app/command_args.h"
#include "app/command_table.h"
#include "commands/command_services.h"
#include "webview/invoke.h"

// The commands whose bodies live in the command layer: their arguments read from the decoded call,
// the body run, and the call answered with its value or error.
namespace pellix::app {

// Bodies that are built but await a step the shell supplies through the command options (version
// preparation, the launch itself): true when that step is there. Such commands stay on the
// dispatcher's unavailable list until the program supplies the step.
bool awaited_step_supplied(std::string_view command, const commands::CommandOptions& options);

// True when `spec` names one of these commands, by which time the call has been answered.
bool route_command_body(const CommandSpec& spec, const CommandArgs& args, commands::CommandServices& services,
                        webview::InvokeResponder& reply);

}  // namespace pellix::app

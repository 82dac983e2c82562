#pragma once

#include <functional>
#include <string_view>

#include "webview/invoke.h"
#include "webview/permissions.h"
#include "webview/window_command.h"

// The one way every host routes a call from the page once it has read it off its transport.
namespace pellix::webview {

// The permission check, which comes first: nothing of the program runs for a refused call. False
// after answering "Command <name> not allowed by ACL".
bool admit_call(std::string_view command, const CallOrigin& origin, ProgramCommands program,
                InvokeResponder& reply);

// Where an admitted call goes: a program command to the program's handler ("Command <name> not
// found" when the handler declines it and has not answered), any other name to the shell's window
// operation it parses as (or its parse error).
struct CallTargets {
    ProgramCommands program;
    const std::function<bool(InvokeCall)>& invoke_handler;
    const std::function<void(const WindowCommand&, InvokeResponder&)>& run_window_command;
};

void route_admitted_call(InvokeCall call, const CallTargets& targets);

}  // namespace pellix::webview

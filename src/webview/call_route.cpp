/*
 * Checks whether a page call is permitted, then hands it to the program's handler or to a window
 * operation; admit_call must come first, because route_admitted_call does no permission check of
 * its own.
 */
#include "webview/call_route.h"

#include <memory>
#include <string>
#include <utility>

namespace pellix::webview {

bool admit_call(std::string_view command, const CallOrigin& origin, ProgramCommands program,
                InvokeResponder& reply) {
    if (command_allowed(command, origin, program)) return true;
    reply.reject(acl_refusal(command));
    return false;
}

void route_admitted_call(InvokeCall call, const CallTargets& targets) {
    // The responder and, further down, the name are copied out because the call is moved into the
    // handler, which may decline it and leave the error to be sent from here.
    const std::shared_ptr<InvokeResponder> reply = call.responder;
    if (!is_program_command(call.command, targets.program)) {
        const auto command = parse_window_command(call.command, call.payload);
        if (command)
            targets.run_window_command(*command, *reply);
        else
            reply->reject(command.error());
        return;
    }
    const std::string name = call.command;
    if (!targets.invoke_handler || !targets.invoke_handler(std::move(call))) {
        if (!reply->answered()) reply->reject("Command " + name + " not found");
    }
}

}  // namespace pellix::webview

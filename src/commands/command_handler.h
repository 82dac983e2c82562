#pragma once

#include <string_view>

#include "commands/command_args.h"
#include "commands/command_context.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"

// The shape every command handler has: it reads its decoded arguments, runs its body and answers
// the call once. Each family file of this folder defines the handlers of its commands, in
// `commands::handlers` under the command's own name; the command table names them.
namespace pellix::commands {

using CommandHandler = void (*)(const CommandArgs& args, CommandContext& context, Reply& reply);

// A shell service the command needs, or null after answering the refusal ("shell" "This command needs
// the Pellix window") when the program runs without it.
template <class Service>
Service* needed(Service* service, Reply& reply) {
    if (service == nullptr)
        reply.reject(
            to_invoke_error(core::BackendError(core::codes::kShell, "This command needs the Pellix window")));
    return service;
}

}  // namespace pellix::commands

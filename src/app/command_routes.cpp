#include "app/command_routes.h"

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "accounts/accounts.h"
#include "accounts/elyby.h"
#include "accounts/microsoft.h"
#include "app/command_error.h"
#include "commands/account_commands.h"
#include "commands/instance_commands.h"
#include "commands/provider_requests.h"
#include "commands/version_commands.h"

namespace pellix::app {

namespace {

using commands::CommandServices;
using Reply = webview::InvokeResponder;
using Route = std::function<void(const CommandArgs&, CommandServices&, Reply&)>;

void answer(Reply& reply, core::Result<void> result) {
    if (!result) {
        reply.reject(to_invoke_error(std::move(result).error()));
    } else {
        reply.resolve(nullptr);
    }
}

void answer(Reply& reply, core::Result<nlohmann::json> result) {
    respond_result(reply, std::move(result));
}

// Bodies that write their reply as JSON text themselves (records whose members keep their order).
void answer(Reply& reply, core::Result<std::string> result) {
    if (!result) {
        reply.reject(to_invoke_error(std::move(result).error()));
    } else {
        reply.resolve_json_text(std::move(*result));
    }
}

const std::map<std::string_view, Route>& routes() {
    static const std::map<std::string_view, Route> table{
        {"cancel_operation",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             answer(reply, commands::cancel_operation(*s.backend, args.text("id"), s.app()));
         }},
        {"minecraft_versions", [](const CommandArgs&, CommandServices& s,
                                  Reply& reply) { answer(reply, commands::minecraft_versions(s)); }},
        {"loader_versions",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             answer(reply, commands::loader_versions(s, args.text("minecraft"), args.text("loader")));
         }},
        {"detect_java", [](const CommandArgs&, CommandServices& s,
                           Reply& reply) { answer(reply, commands::detect_java(s)); }},
        {"test_java", [](const CommandArgs& args, CommandServices& s,
                         Reply& reply) { answer(reply, commands::test_java(s, args.text("path"))); }},
        {"switch_account",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             answer(reply, commands::switch_account(*s.backend, args.text("id")));
         }},
        {"rename_local_account",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             answer(reply,
                    commands::rename_local_account(*s.backend, args.text("id"), args.text("username")));
         }},
        {"authenticate_provider",
         [](const CommandArgs& args, CommandServices&, Reply& reply) {
             reply.reject(to_invoke_error(commands::authenticate_provider(args.text("provider"))));
         }},
        {"create_local_account",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             answer(reply, accounts::create_local_account(*s.backend, args.text("username")));
         }},
        {"authenticate_elyby",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             answer(reply, accounts::authenticate_elyby(*s.backend, args.text("username"),
                                                        args.text("password"), args.optional_text("otp")));
         }},
        {"begin_microsoft_login",
         [](const CommandArgs&, CommandServices& s, Reply& reply) {
             answer(reply, accounts::begin_microsoft_login(s.backend));
         }},
        {"remove_account",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             answer(reply, accounts::remove_account(*s.backend, args.text("id")));
         }},
        {"restore_accounts", [](const CommandArgs&, CommandServices& s,
                                Reply& reply) { answer(reply, accounts::restore_accounts(*s.backend)); }},
        {"create_instance",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             answer(reply,
                    commands::create_instance(s, commands::CreateInstanceRequest{
                                                     .name = args.text("name"),
                                                     .minecraft = args.text("minecraft"),
                                                     .loader = args.text("loader"),
                                                     .loader_version = args.optional_text("loaderVersion"),
                                                     .request_id = args.optional_text("requestId"),
                                                     .task_id = args.optional_text("taskId"),
                                                 }));
         }},
        {"launch_instance",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             auto pid = commands::launch_instance(s, args.text("id"), args.optional_text("taskId"));
             if (!pid) {
                 reply.reject(to_invoke_error(std::move(pid).error()));
             } else {
                 reply.resolve(*pid);
             }
         }},
        {"prepare_instance",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             answer(reply, commands::prepare_instance(s, args.text("id"), args.boolean("repair"),
                                                      args.optional_text("taskId")));
         }},
    };
    return table;
}

}  // namespace

bool awaited_step_supplied(std::string_view command, const commands::CommandOptions& options) {
    if (command == "create_instance" || command == "prepare_instance") return bool(options.prepare_version);
    if (command == "launch_instance") return bool(options.launch_game);
    return false;
}

bool route_command_body(const CommandSpec& spec, const CommandArgs& args, CommandServices& services,
                        Reply& reply) {
    const auto route = routes().find(spec.name);
    if (route == routes().end()) return false;
    route->second(args, services, reply);
    return true;
}

}  // namespace pellix::app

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
#include "commands/logs_wallpaper_commands.h"
#include "commands/provider_requests.h"
#include "commands/screenshot_commands.h"
#include "commands/storage_commands.h"
#include "commands/version_commands.h"
#include "media/wallpapers.h"

namespace pellix::app {

namespace {

using commands::CommandServices;
using Reply = webview::InvokeResponder;
using Route = std::function<void(const CommandArgs&, CommandServices&, Reply&)>;

void answer(Reply& reply, core::Result<void> result) {
    respond_result(reply, std::move(result));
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

void answer(Reply& reply, core::Result<nlohmann::ordered_json> result) {
    if (!result) {
        reply.reject(to_invoke_error(std::move(result).error()));
    } else {
        reply.resolve_json_text(result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}

// A shell service the command needs, or the refusal when the program runs without it.
template <class Service>
Service* needed(Service* service, Reply& reply) {
    if (service == nullptr)
        reply.reject(
            to_invoke_error(core::BackendError("shell", "This command needs the Pellix window")));
    return service;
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
        {"choose_storage_folder",
         [](const CommandArgs&, CommandServices& s, Reply& reply) {
             if (auto* dialogs = needed(s.options.file_dialogs, reply))
                 answer(reply, commands::choose_storage_folder(s.runtime, *dialogs));
         }},
        {"change_storage",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             answer(reply, commands::change_storage(s.runtime, *s.backend, s.options.asset_scope,
                                                    args.text("path"), args.boolean("migrate")));
         }},
        {"storage_usage",
         [](const CommandArgs&, CommandServices& s, Reply& reply) {
             answer(reply, commands::storage_usage(s.runtime, *s.backend));
         }},
        {"clear_download_cache",
         [](const CommandArgs&, CommandServices& s, Reply& reply) {
             answer(reply, commands::clear_download_cache(s.runtime, *s.backend));
         }},
        {"cleanup_logs", [](const CommandArgs&, CommandServices& s,
                            Reply& reply) { answer(reply, commands::cleanup_logs(s.runtime, *s.backend)); }},
        {"import_wallpaper",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             if (auto* dialogs = needed(s.options.file_dialogs, reply))
                 answer(reply,
                        commands::import_wallpaper(s.runtime, *s.backend, *dialogs, args.text("target")));
         }},
        {"list_wallpapers", [](const CommandArgs&, CommandServices& s,
                               Reply& reply) { answer(reply, media::list_wallpapers(*s.backend)); }},
        {"remove_wallpaper",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             answer(reply, media::remove_wallpaper(*s.backend, args.text("id")));
         }},
        {"scan_screenshots",
         [](const CommandArgs&, CommandServices& s, Reply& reply) {
             if (auto* scope = needed(s.options.asset_scope, reply))
                 answer(reply, commands::scan_screenshots(*s.backend, *scope));
         }},
        {"open_screenshot",
         [](const CommandArgs& args, CommandServices& s, Reply& reply) {
             if (auto* opener = needed(s.options.opener, reply))
                 answer(reply,
                        commands::open_screenshot(*s.backend, *opener, args.text("id"), args.text("name")));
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

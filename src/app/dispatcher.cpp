#include "app/dispatcher.h"

#include <algorithm>
#include <array>
#include <memory>

#include "app/command_error.h"
#include "app/command_routes.h"
#include "app/launch_routes.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "webview/manifest.h"

namespace pellix::app {

namespace {

// Kept in one place: a command leaves this list when its work lands.
constexpr auto kUnavailable = std::to_array<std::string_view>({
    "apply_pack_update",
    "backend_snapshot",
    "bulk_content_preview",
    "bulk_install_content",
    "catalog_filters",
    "catalog_search",
    "catalog_versions",
    "check_modpack_updates",
    "choose_content_files",
    "choose_mrpack_file",
    "content_action",
    "content_inventory",
    "content_preview",
    "content_project",
    "content_rollback",
    "content_search",
    "content_updates",
    "content_versions",
    "content_worlds",
    "curseforge_files",
    "curseforge_project",
    "curseforge_search",
    "delete_instance",
    "export_preferences",
    "import_content_files",
    "import_mrpack",
    "import_preferences",
    "inspect_content_files",
    "install_content",
    "install_curseforge_pack",
    "install_modpack",
    "open_instance_folder",
    "pack_update_preview",
    "save_backend_settings",
    "update_instance",
});

bool is_unavailable(std::string_view name) {
    return std::find(kUnavailable.begin(), kUnavailable.end(), name) != kUnavailable.end();
}

core::BackendError unavailable_error() {
    return core::BackendError("unavailable", "This command is not available in this build yet");
}

}  // namespace

std::span<const std::string_view> unavailable_commands() {
    return kUnavailable;
}

const commands::CommandOptions& Dispatcher::command_options() const {
    static const commands::CommandOptions defaults;
    return services_.command_options ? *services_.command_options : defaults;
}

bool Dispatcher::invoke_handler(webview::InvokeCall call) {
    const CommandSpec* spec = find_command(call.command);
    if (spec == nullptr) return false;
    if (spec->kind == CommandKind::async_call) {
        // The worker owns the call from here on; nothing keeps a handle to the task.
        auto owned = std::make_shared<webview::InvokeCall>(std::move(call));
        services_.runtime.workers.post([this, spec, owned] { run(*spec, *owned); });
    } else {
        run(*spec, call);
    }
    return true;
}

void Dispatcher::run(const CommandSpec& spec, webview::InvokeCall& call) {
    auto args = decode_command_args(spec, call.payload);
    if (!args) {
        call.responder->reject(args.error());
        return;
    }
    if (is_unavailable(spec.name) && !awaited_step_supplied(spec.name, command_options())) {
        call.responder->reject(to_invoke_error(unavailable_error()));
        return;
    }
    dispatch_decoded(spec, *args, call);
}

void Dispatcher::dispatch_decoded(const CommandSpec& spec, const CommandArgs& args,
                                  webview::InvokeCall& call) {
    webview::InvokeResponder& reply = *call.responder;
    const std::string_view name = spec.name;

    if (name == "show_main_window") {
        auto shown = services_.shell.show_main_window();
        if (!shown) {
            reply.reject(shown.error());
        } else {
            reply.resolve(nullptr);
        }
        return;
    }
    if (name == "window_material_capabilities") {
        reply.resolve_json_text(window_material_capabilities_json(services_.material.capabilities()));
        return;
    }
    if (name == "apply_window_material") {
        if (call.window_label != webview::app_manifest().window.label) {
            reply.reject("current webview is not a WebviewWindow");
            return;
        }
        const auto requested = parse_window_material(args.enumerated("requested"));
        PELLIX_CHECK(requested.has_value());
        auto result = apply_material_with_fallback(services_.material, *requested, args.text("theme"),
                                                   args.text("tint"), args.small_integer("transparency"));
        if (!result) {
            reply.reject(to_invoke_error(std::move(result).error()));
        } else {
            reply.resolve_json_text(window_material_result_json(*result));
        }
        return;
    }
    if (name == "open_storage_folder" || name == "reset_backend_settings" ||
        name == "discord_presence_context" || name == "game_log_sessions") {
        PELLIX_CHECK(services_.backend != nullptr);
        core::Backend& backend = *services_.backend;
        if (name == "open_storage_folder") {
            if (!services_.shell.open_path(core::instances_root(backend))) {
                reply.reject(
                    to_invoke_error(core::BackendError("open_folder", "Cannot open storage folder")));
            } else {
                reply.resolve(nullptr);
            }
        } else if (name == "reset_backend_settings") {
            respond_result(reply, reset_backend_settings(backend));
        } else if (name == "discord_presence_context") {
            reply.resolve(
                discord_presence_context(backend, args.view("view"), args.preferences("preferences")));
        } else {
            const GameRunning running = services_.game_running
                                            ? services_.game_running
                                            : GameRunning([&backend](std::string_view id) {
                                                  return core::is_game_running(backend, id);
                                              });
            respond_result(reply, game_log_sessions(backend, running));
        }
        return;
    }
    if (services_.backend != nullptr) {
        commands::CommandServices bodies{services_.backend, services_.runtime, command_options()};
        if (route_command_body(spec, args, bodies, reply)) return;
    }
    if (services_.backend != nullptr &&
        route_launch_command(spec, args, *services_.backend, services_.shell, reply))
        return;
    // Every routed command is either handled above or listed as unavailable.
    PELLIX_CHECK(false && "command without a handler");
}

}  // namespace pellix::app

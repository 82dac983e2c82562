#include "app/command_table.h"

#include <algorithm>
#include <array>
#include <string>

#include "commands/account_commands.h"
#include "commands/catalog_commands.h"
#include "commands/content_install_commands.h"
#include "commands/content_manager_commands.h"
#include "commands/content_update_commands.h"
#include "commands/game_commands.h"
#include "commands/instance_commands.h"
#include "commands/instance_edit_commands.h"
#include "commands/logs_commands.h"
#include "commands/modpack_commands.h"
#include "commands/pack_update_commands.h"
#include "commands/preference_commands.h"
#include "commands/presence_commands.h"
#include "commands/provider_requests.h"
#include "commands/screenshot_commands.h"
#include "commands/settings_commands.h"
#include "commands/snapshot_commands.h"
#include "commands/storage_commands.h"
#include "commands/version_commands.h"
#include "commands/wallpaper_commands.h"
#include "commands/window_commands.h"

namespace pellix::app {

namespace {

using commands::ArgSpec;
using commands::ArgType;
using K = CommandKind;
using T = ArgType;
using Task = TaskKind;
namespace C = commands;
namespace H = commands::handlers;

// A command whose success the page does not follow with a snapshot reload.
constexpr CommandFacts kNoRefresh{.no_refresh = true};
// A catalogue or project query the page may abandon.
constexpr CommandFacts kProviderQuery{.no_refresh = true, .provider_request = true};

constexpr ArgSpec req(std::string_view key, ArgType type) {
    return {key, type, false, false};
}
constexpr ArgSpec opt(std::string_view key, ArgType type) {
    return {key, type, true, false};
}

constexpr ArgSpec kNone[] = {{"", T::text}};

constexpr ArgSpec kApplyPackUpdate[] = {req("id", T::text), req("beta", T::boolean),
                                        req("fingerprint", T::text), opt("taskId", T::text)};
constexpr ArgSpec kApplyWindowMaterial[] = {req("requested", T::window_material), req("theme", T::text),
                                            req("tint", T::text), req("transparency", T::small_integer)};
constexpr ArgSpec kAuthenticateElyby[] = {
    req("username", T::text), {"password", T::text, false, true}, opt("otp", T::text)};
constexpr ArgSpec kProvider[] = {req("provider", T::text)};
constexpr ArgSpec kBackendSnapshot[] = {opt("localOnly", T::boolean)};
constexpr ArgSpec kBulkContentPreview[] = {req("id", T::text), req("requests", T::content_requests)};
constexpr ArgSpec kBulkInstallContent[] = {req("id", T::text), req("requests", T::content_requests),
                                           opt("taskId", T::text)};
constexpr ArgSpec kId[] = {req("id", T::text)};
constexpr ArgSpec kCatalogFilters[] = {req("kind", T::text), opt("requestId", T::text)};
constexpr ArgSpec kCatalogSearch[] = {
    req("kind", T::text),      req("query", T::text),    req("sort", T::text),
    req("offset", T::integer), req("limit", T::integer), req("game", T::text),
    req("loader", T::text),    opt("category", T::text), opt("requestId", T::text)};
constexpr ArgSpec kCatalogVersions[] = {req("project", T::text), req("kind", T::text),
                                        opt("requestId", T::text)};
constexpr ArgSpec kChangeStorage[] = {req("path", T::text), req("migrate", T::boolean)};
constexpr ArgSpec kCheckModpackUpdates[] = {opt("allowedProviders", T::text_list)};
constexpr ArgSpec kContentAction[] = {req("id", T::text), req("ids", T::text_list), req("action", T::text)};
constexpr ArgSpec kContentPreview[] = {
    req("id", T::text),    req("project", T::text), opt("version", T::text),     req("kind", T::text),
    opt("world", T::text), req("beta", T::boolean), opt("provider", T::provider)};
constexpr ArgSpec kContentProject[] = {req("project", T::text), opt("provider", T::provider),
                                       opt("requestId", T::text)};
constexpr ArgSpec kContentSearch[] = {req("id", T::text),           req("kind", T::text),
                                      req("query", T::text),        req("sort", T::text),
                                      req("offset", T::integer),    req("strict", T::boolean),
                                      opt("provider", T::provider), opt("requestId", T::text)};
constexpr ArgSpec kContentUpdates[] = {req("id", T::text), req("beta", T::boolean),
                                       opt("allowedProviders", T::text_list)};
constexpr ArgSpec kContentVersions[] = {req("id", T::text),           req("project", T::text),
                                        req("kind", T::text),         req("beta", T::boolean),
                                        opt("provider", T::provider), opt("requestId", T::text)};
constexpr ArgSpec kCreateInstance[] = {req("name", T::text),      req("minecraft", T::text),
                                       req("loader", T::text),    opt("loaderVersion", T::text),
                                       opt("requestId", T::text), opt("taskId", T::text)};
constexpr ArgSpec kUsername[] = {req("username", T::text)};
constexpr ArgSpec kIntegerId[] = {req("id", T::integer)};
constexpr ArgSpec kCurseforgeSearch[] = {req("query", T::text), req("index", T::integer)};
constexpr ArgSpec kDeleteInstance[] = {req("id", T::text), req("confirmed", T::boolean)};
constexpr ArgSpec kPresenceContext[] = {req("view", T::view), req("preferences", T::preferences)};
constexpr ArgSpec kImportContentFiles[] = {req("id", T::text), req("paths", T::text_list),
                                           opt("world", T::text), opt("taskId", T::text)};
constexpr ArgSpec kImportMrpack[] = {req("path", T::text), req("expectedHash", T::text), opt("name", T::text),
                                     req("requestId", T::text), opt("taskId", T::text)};
constexpr ArgSpec kTarget[] = {req("target", T::text)};
constexpr ArgSpec kInspectContentFiles[] = {req("id", T::text), req("paths", T::text_list)};
constexpr ArgSpec kInstallContent[] = {
    req("id", T::text),          req("project", T::text),      opt("version", T::text),
    req("kind", T::text),        opt("world", T::text),        req("beta", T::boolean),
    req("fingerprint", T::text), opt("provider", T::provider), opt("taskId", T::text)};
constexpr ArgSpec kInstallCurseforgePack[] = {req("projectId", T::integer), req("fileId", T::integer),
                                              opt("taskId", T::text)};
constexpr ArgSpec kInstallModpack[] = {req("projectId", T::text), req("versionId", T::text),
                                       req("name", T::text), opt("taskId", T::text)};
constexpr ArgSpec kLaunchInstance[] = {req("id", T::text), opt("taskId", T::text)};
constexpr ArgSpec kLoaderVersions[] = {req("minecraft", T::text), req("loader", T::text)};
constexpr ArgSpec kOpenGameLog[] = {req("id", T::text), req("session", T::text), opt("crash", T::boolean)};
constexpr ArgSpec kOpenInstanceFolder[] = {req("id", T::text), req("folder", T::text)};
constexpr ArgSpec kOpenScreenshot[] = {req("id", T::text), req("name", T::text)};
constexpr ArgSpec kPackUpdatePreview[] = {req("id", T::text), req("beta", T::boolean)};
constexpr ArgSpec kPrepareInstance[] = {req("id", T::text), req("repair", T::boolean),
                                        opt("taskId", T::text)};
constexpr ArgSpec kReadGameLog[] = {req("id", T::text), req("session", T::text)};
constexpr ArgSpec kRenameLocalAccount[] = {req("id", T::text), req("username", T::text)};
constexpr ArgSpec kSaveBackendSettings[] = {req("settings", T::settings)};
constexpr ArgSpec kStopInstance[] = {req("id", T::text), req("force", T::boolean)};
constexpr ArgSpec kPath[] = {req("path", T::text)};
constexpr ArgSpec kUpdateInstance[] = {req("instance", T::instance)};

constexpr std::span<const ArgSpec> none() {
    return std::span<const ArgSpec>(kNone, 0);
}

constexpr CommandSpec handled(std::string_view name, CommandKind kind, std::span<const ArgSpec> args,
                              commands::CommandHandler handler, CommandFacts facts = {}) {
    return {name, kind, args, commands::ReplyType::json, facts, handler};
}

constexpr auto kCommands = std::to_array<CommandSpec>({
    handled("apply_pack_update", K::async_call, kApplyPackUpdate, H::apply_pack_update,
            {.task = Task::update}),
    handled("apply_window_material", K::inline_call, kApplyWindowMaterial, H::apply_window_material),
    handled("authenticate_elyby", K::async_call, kAuthenticateElyby, H::authenticate_elyby),
    handled("authenticate_provider", K::sync_call, kProvider, H::authenticate_provider),
    handled("backend_snapshot", K::async_call, kBackendSnapshot, H::backend_snapshot),
    handled("begin_microsoft_login", K::async_call, none(), H::begin_microsoft_login),
    handled("bulk_content_preview", K::async_call, kBulkContentPreview, H::bulk_content_preview, kNoRefresh),
    handled("bulk_install_content", K::async_call, kBulkInstallContent, H::bulk_install_content,
            {.task = Task::install, .retryable = true, .content_install = true}),
    handled("cancel_operation", K::sync_call, kId, H::cancel_operation, kNoRefresh),
    handled("catalog_filters", K::async_call, kCatalogFilters, H::catalog_filters, kProviderQuery),
    handled("catalog_search", K::async_call, kCatalogSearch, H::catalog_search, kProviderQuery),
    handled("catalog_versions", K::async_call, kCatalogVersions, H::catalog_versions, kProviderQuery),
    handled("change_storage", K::async_call, kChangeStorage, H::change_storage),
    handled("check_modpack_updates", K::async_call, kCheckModpackUpdates, H::check_modpack_updates),
    handled("choose_content_files", K::async_call, none(), H::choose_content_files, kNoRefresh),
    handled("choose_mrpack_file", K::async_call, none(), H::choose_mrpack_file, kNoRefresh),
    handled("choose_storage_folder", K::async_call, none(), H::choose_storage_folder, kNoRefresh),
    handled("cleanup_logs", K::async_call, none(), H::cleanup_logs),
    handled("clear_activity", K::sync_call, none(), H::clear_activity),
    handled("clear_download_cache", K::async_call, none(), H::clear_download_cache),
    handled("content_action", K::async_call, kContentAction, H::content_action),
    handled("content_inventory", K::async_call, kId, H::content_inventory, kNoRefresh),
    handled("content_preview", K::async_call, kContentPreview, H::content_preview, kNoRefresh),
    handled("content_project", K::async_call, kContentProject, H::content_project, kProviderQuery),
    handled("content_rollback", K::async_call, kId, H::content_rollback),
    handled("content_search", K::async_call, kContentSearch, H::content_search, kProviderQuery),
    handled("content_updates", K::async_call, kContentUpdates, H::content_updates),
    handled("content_versions", K::async_call, kContentVersions, H::content_versions, kProviderQuery),
    handled("content_worlds", K::async_call, kId, H::content_worlds, kNoRefresh),
    handled("create_instance", K::async_call, kCreateInstance, H::create_instance,
            {.task = Task::install, .retryable = true}),
    handled("create_local_account", K::sync_call, kUsername, H::create_local_account),
    handled("curseforge_files", K::async_call, kIntegerId, H::curseforge_files),
    handled("curseforge_project", K::async_call, kIntegerId, H::curseforge_project),
    handled("curseforge_search", K::async_call, kCurseforgeSearch, H::curseforge_search),
    handled("delete_instance", K::async_call, kDeleteInstance, H::delete_instance),
    handled("detect_java", K::async_call, none(), H::detect_java, kNoRefresh),
    handled("discord_presence_context", K::inline_call, kPresenceContext, H::discord_presence_context),
    handled("export_preferences", K::async_call, none(), H::export_preferences),
    handled("game_log_sessions", K::async_call, none(), H::game_log_sessions, kNoRefresh),
    handled("game_logs", K::async_call, kId, H::game_logs, kNoRefresh),
    handled("import_content_files", K::async_call, kImportContentFiles, H::import_content_files,
            {.task = Task::install}),
    handled("import_mrpack", K::async_call, kImportMrpack, H::import_mrpack,
            {.task = Task::install, .retryable = true}),
    handled("import_preferences", K::async_call, none(), H::import_preferences),
    handled("import_wallpaper", K::async_call, kTarget, H::import_wallpaper),
    handled("inspect_content_files", K::async_call, kInspectContentFiles, H::inspect_content_files,
            kNoRefresh),
    handled("install_content", K::async_call, kInstallContent, H::install_content,
            {.task = Task::install, .retryable = true, .content_install = true}),
    handled("install_curseforge_pack", K::async_call, kInstallCurseforgePack, H::install_curseforge_pack,
            {.task = Task::install, .retryable = true, .pack = core::Provider::curseforge}),
    handled("install_modpack", K::async_call, kInstallModpack, H::install_modpack,
            {.task = Task::install, .retryable = true, .pack = core::Provider::modrinth}),
    handled("launch_instance", K::async_call, kLaunchInstance, H::launch_instance,
            {.task = Task::launch, .retryable = true}),
    handled("list_wallpapers", K::sync_call, none(), H::list_wallpapers, kNoRefresh),
    handled("loader_versions", K::async_call, kLoaderVersions, H::loader_versions, kNoRefresh),
    handled("minecraft_versions", K::async_call, none(), H::minecraft_versions, kNoRefresh),
    handled("open_game_log", K::sync_call, kOpenGameLog, H::open_game_log, kNoRefresh),
    handled("open_instance_folder", K::sync_call, kOpenInstanceFolder, H::open_instance_folder),
    handled("open_screenshot", K::sync_call, kOpenScreenshot, H::open_screenshot),
    handled("open_storage_folder", K::inline_call, none(), H::open_storage_folder),
    handled("pack_update_preview", K::async_call, kPackUpdatePreview, H::pack_update_preview, kNoRefresh),
    handled("prepare_instance", K::async_call, kPrepareInstance, H::prepare_instance,
            {.task = Task::repair, .retryable = true}),
    handled("read_game_log", K::async_call, kReadGameLog, H::read_game_log, kNoRefresh),
    handled("remove_account", K::async_call, kId, H::remove_account),
    handled("remove_wallpaper", K::async_call, kId, H::remove_wallpaper),
    handled("rename_local_account", K::sync_call, kRenameLocalAccount, H::rename_local_account),
    handled("reset_backend_settings", K::inline_call, none(), H::reset_backend_settings),
    handled("restore_accounts", K::async_call, none(), H::restore_accounts),
    handled("save_backend_settings", K::async_call, kSaveBackendSettings, H::save_backend_settings),
    handled("scan_screenshots", K::async_call, none(), H::scan_screenshots, kNoRefresh),
    handled("show_main_window", K::inline_call, none(), H::show_main_window),
    handled("stop_instance", K::async_call, kStopInstance, H::stop_instance),
    handled("storage_usage", K::async_call, none(), H::storage_usage, kNoRefresh),
    handled("switch_account", K::sync_call, kId, H::switch_account),
    handled("test_java", K::async_call, kPath, H::test_java, kNoRefresh),
    handled("update_instance", K::async_call, kUpdateInstance, H::update_instance),
    handled("window_material_capabilities", K::inline_call, none(), H::window_material_capabilities),
});

static_assert(std::is_sorted(kCommands.begin(), kCommands.end(),
                             [](const CommandSpec& a, const CommandSpec& b) { return a.name < b.name; }));

constexpr auto kCommandNames = [] {
    std::array<std::string_view, kCommands.size()> names{};
    std::transform(kCommands.begin(), kCommands.end(), names.begin(),
                   [](const CommandSpec& spec) { return spec.name; });
    return names;
}();

std::string_view kind_name(CommandKind kind) {
    switch (kind) {
        case CommandKind::inline_call:
            return "inline";
        case CommandKind::sync_call:
            return "sync";
        case CommandKind::async_call:
            return "async";
    }
    return "async";
}

nlohmann::ordered_json task_name(TaskKind task) {
    switch (task) {
        case TaskKind::none:
            return nullptr;
        case TaskKind::install:
            return "install";
        case TaskKind::update:
            return "update";
        case TaskKind::repair:
            return "repair";
        case TaskKind::launch:
            return "launch";
    }
    return nullptr;
}

nlohmann::ordered_json arg_json(const commands::ArgSpec& arg) {
    nlohmann::ordered_json out{
        {"key", arg.key}, {"type", commands::arg_type_name(arg.type)}, {"optional", arg.optional}};
    if (arg.type == commands::ArgType::window_material) {
        nlohmann::ordered_json names = nlohmann::ordered_json::array();
        for (const std::string_view name : commands::kWindowMaterialNames)
            names.push_back(name);
        out["values"] = std::move(names);
    }
    return out;
}

}  // namespace

std::span<const CommandSpec> command_table() {
    return kCommands;
}

std::span<const std::string_view> command_names() {
    return kCommandNames;
}

const CommandSpec* find_command(std::string_view name) {
    const auto it =
        std::lower_bound(kCommands.begin(), kCommands.end(), name,
                         [](const CommandSpec& spec, std::string_view n) { return spec.name < n; });
    if (it == kCommands.end() || it->name != name) return nullptr;
    return &*it;
}

nlohmann::ordered_json command_table_json() {
    nlohmann::ordered_json commands = nlohmann::ordered_json::array();
    for (const CommandSpec& spec : kCommands) {
        nlohmann::ordered_json args = nlohmann::ordered_json::array();
        for (const commands::ArgSpec& arg : spec.args)
            args.push_back(arg_json(arg));
        const CommandFacts& facts = spec.facts;
        commands.push_back(nlohmann::ordered_json{
            {"name", spec.name},
            {"kind", kind_name(spec.kind)},
            {"args", std::move(args)},
            {"reply", commands::reply_type_name(spec.reply)},
            {"task", task_name(facts.task)},
            {"noRefresh", facts.no_refresh},
            {"retryable", facts.retryable},
            {"contentInstall", facts.content_install},
            {"providerRequest", facts.provider_request},
            {"pack", facts.pack ? nlohmann::ordered_json(core::provider_name(*facts.pack)) : nullptr},
        });
    }
    return nlohmann::ordered_json{{"commands", std::move(commands)}};
}

}  // namespace pellix::app

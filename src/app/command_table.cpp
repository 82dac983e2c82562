#include "app/command_table.h"

#include <algorithm>
#include <array>

namespace pellix::app {

namespace {

using K = CommandKind;
using T = ArgType;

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
    req("id", T::text),    req("project", T::text), opt("version", T::text), req("kind", T::text),
    opt("world", T::text), req("beta", T::boolean), opt("provider", T::text)};
constexpr ArgSpec kContentProject[] = {req("project", T::text), opt("provider", T::text),
                                       opt("requestId", T::text)};
constexpr ArgSpec kContentSearch[] = {req("id", T::text),        req("kind", T::text),
                                      req("query", T::text),     req("sort", T::text),
                                      req("offset", T::integer), req("strict", T::boolean),
                                      opt("provider", T::text),  opt("requestId", T::text)};
constexpr ArgSpec kContentUpdates[] = {req("id", T::text), req("beta", T::boolean),
                                       opt("allowedProviders", T::text_list)};
constexpr ArgSpec kContentVersions[] = {req("id", T::text),       req("project", T::text),
                                        req("kind", T::text),     req("beta", T::boolean),
                                        opt("provider", T::text), opt("requestId", T::text)};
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
    req("id", T::text),          req("project", T::text),  opt("version", T::text),
    req("kind", T::text),        opt("world", T::text),    req("beta", T::boolean),
    req("fingerprint", T::text), opt("provider", T::text), opt("taskId", T::text)};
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

constexpr std::array<CommandSpec, 73> kCommands{{
    {"apply_pack_update", K::async_call, kApplyPackUpdate},
    {"apply_window_material", K::inline_call, kApplyWindowMaterial},
    {"authenticate_elyby", K::async_call, kAuthenticateElyby},
    {"authenticate_provider", K::sync_call, kProvider},
    {"backend_snapshot", K::async_call, kBackendSnapshot},
    {"begin_microsoft_login", K::async_call, none()},
    {"bulk_content_preview", K::async_call, kBulkContentPreview},
    {"bulk_install_content", K::async_call, kBulkInstallContent},
    {"cancel_operation", K::sync_call, kId},
    {"catalog_filters", K::async_call, kCatalogFilters},
    {"catalog_search", K::async_call, kCatalogSearch},
    {"catalog_versions", K::async_call, kCatalogVersions},
    {"change_storage", K::async_call, kChangeStorage},
    {"check_modpack_updates", K::async_call, kCheckModpackUpdates},
    {"choose_content_files", K::async_call, none()},
    {"choose_mrpack_file", K::async_call, none()},
    {"choose_storage_folder", K::async_call, none()},
    {"cleanup_logs", K::async_call, none()},
    {"clear_activity", K::sync_call, none()},
    {"clear_download_cache", K::async_call, none()},
    {"content_action", K::async_call, kContentAction},
    {"content_inventory", K::async_call, kId},
    {"content_preview", K::async_call, kContentPreview},
    {"content_project", K::async_call, kContentProject},
    {"content_rollback", K::async_call, kId},
    {"content_search", K::async_call, kContentSearch},
    {"content_updates", K::async_call, kContentUpdates},
    {"content_versions", K::async_call, kContentVersions},
    {"content_worlds", K::sync_call, kId},
    {"create_instance", K::async_call, kCreateInstance},
    {"create_local_account", K::sync_call, kUsername},
    {"curseforge_files", K::async_call, kIntegerId},
    {"curseforge_project", K::async_call, kIntegerId},
    {"curseforge_search", K::async_call, kCurseforgeSearch},
    {"delete_instance", K::sync_call, kDeleteInstance},
    {"detect_java", K::async_call, none()},
    {"discord_presence_context", K::inline_call, kPresenceContext},
    {"export_preferences", K::async_call, none()},
    {"game_log_sessions", K::inline_call, none()},
    {"game_logs", K::sync_call, kId},
    {"import_content_files", K::async_call, kImportContentFiles},
    {"import_mrpack", K::async_call, kImportMrpack},
    {"import_preferences", K::async_call, none()},
    {"import_wallpaper", K::async_call, kTarget},
    {"inspect_content_files", K::async_call, kInspectContentFiles},
    {"install_content", K::async_call, kInstallContent},
    {"install_curseforge_pack", K::async_call, kInstallCurseforgePack},
    {"install_modpack", K::async_call, kInstallModpack},
    {"launch_instance", K::async_call, kLaunchInstance},
    {"list_wallpapers", K::sync_call, none()},
    {"loader_versions", K::async_call, kLoaderVersions},
    {"minecraft_versions", K::async_call, none()},
    {"open_game_log", K::sync_call, kOpenGameLog},
    {"open_instance_folder", K::sync_call, kOpenInstanceFolder},
    {"open_screenshot", K::sync_call, kOpenScreenshot},
    {"open_storage_folder", K::inline_call, none()},
    {"pack_update_preview", K::async_call, kPackUpdatePreview},
    {"prepare_instance", K::async_call, kPrepareInstance},
    {"read_game_log", K::sync_call, kReadGameLog},
    {"remove_account", K::async_call, kId},
    {"remove_wallpaper", K::sync_call, kId},
    {"rename_local_account", K::sync_call, kRenameLocalAccount},
    {"reset_backend_settings", K::inline_call, none()},
    {"restore_accounts", K::async_call, none()},
    {"save_backend_settings", K::async_call, kSaveBackendSettings},
    {"scan_screenshots", K::sync_call, none()},
    {"show_main_window", K::inline_call, none()},
    {"stop_instance", K::async_call, kStopInstance},
    {"storage_usage", K::async_call, none()},
    {"switch_account", K::sync_call, kId},
    {"test_java", K::async_call, kPath},
    {"update_instance", K::async_call, kUpdateInstance},
    {"window_material_capabilities", K::inline_call, none()},
}};

static_assert(std::is_sorted(kCommands.begin(), kCommands.end(),
                             [](const CommandSpec& a, const CommandSpec& b) { return a.name < b.name; }));

}  // namespace

std::span<const CommandSpec> command_table() {
    return kCommands;
}

const CommandSpec* find_command(std::string_view name) {
    const auto it =
        std::lower_bound(kCommands.begin(), kCommands.end(), name,
                         [](const CommandSpec& spec, std::string_view n) { return spec.name < n; });
    if (it == kCommands.end() || it->name != name) return nullptr;
    return &*it;
}

}  // namespace pellix::app

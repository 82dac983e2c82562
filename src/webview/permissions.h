#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

// What the page may call. Every call from the web view is checked here before any handler runs:
// the window "main" showing the embedded interface may call the program's 73 commands and the
// shell operations its title bar, effects and links use; every other call is refused with
// "Command <name> not allowed by ACL".
namespace pellix::webview {

// The program's commands, in the order of the permission that grants them all.
inline constexpr std::array<std::string_view, 73> kProgramCommands{
    "show_main_window",
    "discord_presence_context",
    "apply_window_material",
    "window_material_capabilities",
    "install_modpack",
    "backend_snapshot",
    "list_wallpapers",
    "import_wallpaper",
    "remove_wallpaper",
    "clear_download_cache",
    "storage_usage",
    "choose_storage_folder",
    "change_storage",
    "open_storage_folder",
    "save_backend_settings",
    "reset_backend_settings",
    "cleanup_logs",
    "import_preferences",
    "export_preferences",
    "detect_java",
    "test_java",
    "create_local_account",
    "switch_account",
    "remove_account",
    "rename_local_account",
    "authenticate_provider",
    "minecraft_versions",
    "loader_versions",
    "prepare_instance",
    "create_instance",
    "choose_mrpack_file",
    "import_mrpack",
    "launch_instance",
    "stop_instance",
    "cancel_operation",
    "update_instance",
    "delete_instance",
    "open_instance_folder",
    "game_logs",
    "game_log_sessions",
    "read_game_log",
    "open_game_log",
    "clear_activity",
    "scan_screenshots",
    "open_screenshot",
    "catalog_filters",
    "catalog_search",
    "catalog_versions",
    "curseforge_search",
    "curseforge_project",
    "curseforge_files",
    "install_curseforge_pack",
    "check_modpack_updates",
    "authenticate_elyby",
    "begin_microsoft_login",
    "restore_accounts",
    "content_inventory",
    "content_worlds",
    "content_search",
    "content_project",
    "content_versions",
    "content_preview",
    "bulk_content_preview",
    "install_content",
    "content_action",
    "content_rollback",
    "content_updates",
    "choose_content_files",
    "inspect_content_files",
    "import_content_files",
    "bulk_install_content",
    "pack_update_preview",
    "apply_pack_update",
};

// The shell's own operations granted to the page, named "<module>:<operation>". Showing, hiding or
// creating windows, changing decorations or the web view, and every dialog are not among them.
inline constexpr std::array<std::string_view, 16> kGrantedShellCommands{
    "window:close",           "window:maximize",       "window:minimize",       "window:unmaximize",
    "window:toggle_maximize", "window:start_dragging", "window:set_fullscreen", "window:set_position",
    "window:set_size",        "window:inner_size",     "window:outer_position", "window:is_maximized",
    "window:is_fullscreen",   "window:is_visible",     "window:is_minimized",   "opener:open_url",
};

// The shell operation that opens a web address in the system browser; its address must also match
// the opener's scope.
inline constexpr std::string_view kOpenUrlCommand = "opener:open_url";

// The permission identifiers of one program command: "allow-" and "deny-" with the name in kebab case.
std::string allow_permission(std::string_view command);
std::string deny_permission(std::string_view command);

bool is_program_command(std::string_view command);

// Where a call comes from: the label of the calling window, and whether the page is the
// application's own embedded content (never a remote page).
struct CallOrigin {
    std::string_view window_label;
    bool local_content = false;
};

// True when the call may reach its handler. Names are compared exactly.
bool command_allowed(std::string_view command, const CallOrigin& origin);

// "Command <name> not allowed by ACL", the name as called.
std::string acl_refusal(std::string_view command);

// The opener's scope, in order: any address of the secure web scheme, then any of the plain one.
bool opener_url_allowed(std::string_view url);

}  // namespace pellix::webview

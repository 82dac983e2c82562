#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

// What the page may call. Every call from the web view is checked here before any handler runs:
// the window "main" showing the embedded interface may call the program's commands and the
// shell operations its title bar, effects and links use; every other call is refused with
// "Command <name> not allowed by ACL".
namespace pellix::webview {

// The names of the program's commands. Their one list is the program's command table, which the
// web view cannot name (the command layer sits beside it): the wiring hands it to the host.
using ProgramCommands = std::span<const std::string_view>;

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

bool is_program_command(std::string_view command, ProgramCommands program);

// Where a call comes from: the label of the calling window, and whether the page is the
// application's own embedded content (never a remote page).
struct CallOrigin {
    std::string_view window_label;
    bool local_content = false;
};

// True when the call may reach its handler. Names are compared exactly.
bool command_allowed(std::string_view command, const CallOrigin& origin, ProgramCommands program);

// "Command <name> not allowed by ACL", the name as called.
std::string acl_refusal(std::string_view command);

// The opener's scope, in order: any address of the secure web scheme, then any of the plain one.
bool opener_url_allowed(std::string_view url);

}  // namespace pellix::webview

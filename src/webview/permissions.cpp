/*
 * Decides by exact, case-sensitive text comparison, with no state kept here. A call's origin is
 * judged before its name, and the program's own commands are searched before the granted shell
 * operations.
 */
#include "webview/permissions.h"

#include <algorithm>

#include "webview/manifest.h"

namespace pellix::webview {

namespace {

// Only underscores change: "create_local_account" becomes "create-local-account".
std::string kebab(std::string_view command) {
    std::string out(command);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

}  // namespace

std::string allow_permission(std::string_view command) {
    return "allow-" + kebab(command);
}
std::string deny_permission(std::string_view command) {
    return "deny-" + kebab(command);
}

bool is_program_command(std::string_view command, ProgramCommands program) {
    return std::find(program.begin(), program.end(), command) != program.end();
}

bool command_allowed(std::string_view command, const CallOrigin& origin, ProgramCommands program) {
    // Both conditions must hold, so a remote page inside the window "main" is refused just as
    // local content in another window is.
    if (!origin.local_content || origin.window_label != app_manifest().window.label) return false;
    if (is_program_command(command, program)) return true;
    return std::find(kGrantedShellCommands.begin(), kGrantedShellCommands.end(), command) !=
           kGrantedShellCommands.end();
}

std::string acl_refusal(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

bool opener_url_allowed(std::string_view url) {
    for (const std::string_view prefix : {std::string_view("https://"), std::string_view("http://")})
        if (url.starts_with(prefix) && url.size() > prefix.size()) return true;
    return false;
}

}  // namespace pellix::webview

#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The two rules every file under src/ keeps about what it includes:
//  - only src/platform and src/webview include headers of the operating system or of the desktop
//    (POSIX, Linux, Windows, GTK, GLib, WebKit, libsecret, X11); everything else reaches the system
//    through platform/;
//  - a module includes headers of its own module and of the modules beneath it, never of a module
//    above it or beside it.
namespace pellix::tools {

// One include that breaks a rule: the file (relative to src/, "/" separated), its 1-based line, the
// included name as written and what is wrong with it.
struct Offence {
    std::string file;
    int line = 0;
    std::string include;
    std::string reason;

    bool operator==(const Offence&) const = default;
};

// True for a header of the operating system or the desktop, given as it is written between angle
// brackets ("sys/stat.h", "gtk/gtk.h").
bool is_os_header(std::string_view name);

// True when `module` may include headers of `lower`: `lower` is `module` itself or lies beneath it.
// A module missing from the layer table may include nothing but itself.
bool may_include(std::string_view module, std::string_view lower);

// The offences of one source file, given its path relative to src/ and its text.
std::vector<Offence> check_source(std::string_view file, std::string_view text);

// The offences of every .h and .cpp file below `src_root`, ordered by file and line.
std::vector<Offence> check_tree(const std::filesystem::path& src_root);

// "file:line: reason" for one offence.
std::string describe(const Offence& offence);

}  // namespace pellix::tools

/*
 * Checks the include directives of a source tree against a fixed table of modules. check_tree
 * collects the files, turns each path into one relative to the root and hands it with the file's
 * text to check_source, which reads the text line by line. An angled name is tested by
 * is_os_header, a quoted one by may_include, which walks the layer table downwards. Nothing is
 * preprocessed, so an include inside an inactive #if branch counts like any other. The tables are
 * constants and no state is kept between calls, so files can be checked in any order.
 */
#include "include_rules.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

namespace pellix::tools {

namespace {

namespace fs = std::filesystem;

// Every module and the modules directly beneath it; what lies beneath those is beneath it too.
struct Layer {
    std::string_view module;
    // Slots left over are empty views, which may_include skips. "commands" fills all five, so a
    // sixth direct dependency needs a larger array.
    std::array<std::string_view, 5> below;
};

constexpr std::array<Layer, 16> kLayers{{
    {"platform", {}},
    {"core", {"platform"}},
    {"media", {"core"}},
    {"storage", {"core"}},
    {"presence", {"core"}},
    {"net", {"core"}},
    {"game", {"net"}},
    {"java", {"game"}},
    {"accounts", {"game"}},
    {"launch", {"java", "accounts"}},
    {"content", {"game"}},
    {"providers", {"content"}},
    {"modpacks", {"providers"}},
    {"commands", {"launch", "modpacks", "media", "storage", "presence"}},
    {"webview", {"net"}},
    {"app", {"commands", "webview"}},
}};

// The folders under src/ whose files may include system headers.
constexpr std::array<std::string_view, 2> kSystemModules = {"platform", "webview"};

// Compared as whole names, so <signal.h> is found here while <csignal> is not.
constexpr std::array<std::string_view, 38> kOsHeaders = {
    "unistd.h",   "fcntl.h", "dirent.h",   "signal.h",   "pwd.h",     "grp.h",    "poll.h",      "termios.h",
    "spawn.h",    "netdb.h", "ifaddrs.h",  "dlfcn.h",    "pthread.h", "sched.h",  "semaphore.h", "syslog.h",
    "utime.h",    "utmp.h",  "glob.h",     "fnmatch.h",  "ftw.h",     "fts.h",    "wordexp.h",   "mntent.h",
    "libgen.h",   "err.h",   "execinfo.h", "ucontext.h", "aio.h",     "mqueue.h", "windows.h",   "winsock2.h",
    "ws2tcpip.h", "io.h",    "direct.h",   "shlobj.h",   "wincred.h", "dwmapi.h",
};

// Headers in these folders are the system's.
constexpr std::array<std::string_view, 7> kOsFolders = {"sys/",     "bits/", "linux/", "asm/",
                                                        "netinet/", "arpa/", "net/"};

// The desktop's libraries: a header whose name starts with one of these and goes on with anything
// but a letter ("gtk/gtk.h", "glib.h", "glib-object.h", "webkit2/webkit2.h").
constexpr std::array<std::string_view, 13> kDesktopStems = {
    "gtk", "gdk",     "glib", "gio",     "gobject", "webkit", "libsecret", "JavaScriptCore",
    "jsc", "libsoup", "X11",  "wayland", "wrl",
};

bool has_stem(std::string_view name, std::string_view stem) {
    // A name equal to the stem is refused first, because there would be no next character to read
    // below.
    if (!name.starts_with(stem) || name.size() == stem.size()) return false;
    const char next = name[stem.size()];
    // Digits and punctuation end a stem, letters carry it on: "webkit2/webkit2.h" matches "webkit"
    // through the '2', while "gtkmm.h" does not match "gtk" because of the 'm'.
    return !((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'));
}

// The result points into the constant table, so it stays valid for the whole run; a module that is
// not listed gives null.
const Layer* find_layer(std::string_view module) {
    for (const Layer& layer : kLayers)
        if (layer.module == module) return &layer;
    return nullptr;
}

bool is_module(std::string_view name) {
    return find_layer(name) != nullptr;
}

// The first folder of a "/" separated path, or nothing when it has none.
std::optional<std::string_view> first_folder(std::string_view path) {
    const auto slash = path.find('/');
    // A leading slash counts as no folder, so an empty module name never reaches the table lookup.
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    return path.substr(0, slash);
}

struct Include {
    std::string name;
    bool angled = false;
};

// The header named by an include directive, or nothing when the line is not one.
std::optional<Include> parse_include(std::string_view line) {
    auto skip_blanks = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    // Blanks are allowed before the '#', after it and after the word, so "  #  include <x>" is
    // recognised too.
    skip_blanks();
    if (!line.starts_with('#')) return std::nullopt;
    line.remove_prefix(1);
    skip_blanks();
    if (!line.starts_with("include")) return std::nullopt;
    line.remove_prefix(7);
    skip_blanks();
    // Requiring a delimiter right here turns away "#include_next" and includes named by a macro.
    if (line.empty() || (line.front() != '<' && line.front() != '"')) return std::nullopt;
    const bool angled = line.front() == '<';
    const auto end = line.find(angled ? '>' : '"', 1);
    if (end == std::string_view::npos) return std::nullopt;
    // The name is copied, so the result does not depend on the text it was cut from. Whatever
    // follows the closing delimiter, such as a comment or a carriage return, is ignored.
    return Include{std::string(line.substr(1, end - 1)), angled};
}

}  // namespace

bool is_os_header(std::string_view name) {
    if (std::ranges::find(kOsHeaders, name) != kOsHeaders.end()) return true;
    // "net/" is also the name of a module. The two do not clash in check_source, which asks this
    // function about angled names only: <net/if.h> is a system header, "net/x.h" belongs to the
    // module.
    if (std::ranges::any_of(kOsFolders, [&](std::string_view folder) { return name.starts_with(folder); }))
        return true;
    return std::ranges::any_of(kDesktopStems, [&](std::string_view stem) { return has_stem(name, stem); });
}

bool may_include(std::string_view module, std::string_view lower) {
    if (module == lower) return true;
    // Depth-first walk down the table. For "modpacks" and "net" it visits modpacks, providers,
    // content and game, and finds "net" directly beneath game.
    std::vector<std::string_view> pending = {module};
    std::set<std::string_view> seen;
    while (!pending.empty()) {
        const std::string_view current = pending.back();
        pending.pop_back();
        // Modules can be reached by several ways, as game is from launch through both java and
        // accounts. Skipping those already seen avoids repeated work and would end the walk even
        // if the table held a cycle.
        if (!seen.insert(current).second) continue;
        const Layer* layer = find_layer(current);
        if (layer == nullptr) continue;
        for (std::string_view below : layer->below) {
            if (below.empty()) continue;
            if (below == lower) return true;
            pending.push_back(below);
        }
    }
    return false;
}

std::vector<Offence> check_source(std::string_view file, std::string_view text) {
    std::vector<Offence> offences;
    const std::optional<std::string_view> module = first_folder(file);
    // A file lying directly in the root has no module. It gets no system headers, yet the layer
    // rule further down does not apply to it.
    const bool system_allowed = module && std::ranges::find(kSystemModules, *module) != kSystemModules.end();
    if (module && !is_module(*module))
        offences.push_back({std::string(file), 1, "",
                            "module '" + std::string(*module) + "' is missing from the layer table"});

    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a final newline find returns npos, and the minimum turns that into the end of
        // the text. For "a\nb" the lines are 0..1 and 2..3; start then becomes 4 and the loop
        // ends.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        const std::optional<Include> include = parse_include(line);
        if (!include) continue;
        if (include->angled) {
            if (!system_allowed && is_os_header(include->name))
                offences.push_back(
                    {std::string(file), number, include->name,
                     "system header <" + include->name + "> outside src/platform and src/webview"});
            continue;
        }
        const std::optional<std::string_view> target = first_folder(include->name);
        // Quoted names without a folder, or whose first folder is no module, cannot be placed in
        // the table and are passed over.
        if (!module || !target || !is_module(*target)) continue;
        if (!may_include(*module, *target))
            offences.push_back(
                {std::string(file), number, include->name,
                 "\"" + include->name + "\" is not beneath module '" + std::string(*module) + "'"});
    }
    return offences;
}

std::vector<Offence> check_tree(const fs::path& src_root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(src_root)) {
        if (!entry.is_regular_file()) continue;
        // Other extensions are not scanned, .inc among them.
        const auto extension = entry.path().extension();
        if (extension == ".h" || extension == ".cpp") files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting makes the report the same from run to
    // run.
    std::ranges::sort(files);

    std::vector<Offence> offences;
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // generic_string writes "/" on every platform, which first_folder relies on to find the
        // module.
        const std::string relative = path.lexically_relative(src_root).generic_string();
        // Offences own their strings, so they can outlive the temporary text passed in here.
        for (Offence& offence : check_source(relative, text.str()))
            offences.push_back(std::move(offence));
    }
    return offences;
}

std::string describe(const Offence& offence) {
    return offence.file + ":" + std::to_string(offence.line) + ": " + offence.reason;
}

}  // namespace pellix::tools

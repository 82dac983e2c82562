/*
 * Splits, checks and opens paths so that no link is followed on the way to a managed file. Paths
 * to open are cut into names, made absolute, and opened one name at a time from the root, each
 * relative to the folder handle before it; FolderCache does the same but keeps the handles for
 * later paths. Relative text from data goes through validate_relative_path or
 * is_safe_relative_text instead, which judge the names by Windows rules, and only the former also
 * looks for links on disk.
 */
#include "core/paths.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "core/utf8.h"
#include "platform/fs.h"

namespace pellix::core {

namespace {

using platform::IoError;
using platform::IoResult;
using platform::UniqueFd;

constexpr std::string_view kUnsafeRelative = "Unsafe relative path";
constexpr std::string_view kReservedName = "Reserved Windows path";
constexpr std::string_view kLinkedBase = "Managed path contains a symbolic link";
constexpr std::string_view kLinkInside = "Symbolic links are not allowed in managed paths";

// A path taken apart at "/": whether it starts at the root, and its non-empty names in order.
struct PathNames {
    bool absolute = false;
    std::vector<std::string> names;
};

// Repeated and trailing slashes vanish: "/a//b/" gives absolute with "a" and "b". The names "."
// and ".." are kept, because the callers decide whether to drop or refuse them.
PathNames split_path(const std::string& text) {
    PathNames parts;
    parts.absolute = !text.empty() && text.front() == '/';
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        if (end > start) parts.names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Puts the current folder in front of a relative path.
IoResult<std::vector<std::string>> absolute_names(const PathNames& parts) {
    if (parts.absolute) return parts.names;
    std::error_code error;
    const auto current = std::filesystem::current_path(error);
    if (error) return std::unexpected(IoError::from_errno(error.value()));
    // For a current folder of /srv/app, "data/x" becomes srv, app, data, x, which open_names can
    // walk from the root.
    auto names = split_path(current.native()).names;
    names.insert(names.end(), parts.names.begin(), parts.names.end());
    return names;
}

// A path as the absolute names of its folder and its final name. A trailing "." names the folder
// before it; a path that ends in ".." or has no name at all is refused.
struct FinalName {
    std::vector<std::string> folder;
    std::string name;
};

IoResult<FinalName> split_final_name(const std::filesystem::path& path) {
    PathNames parts = split_path(path.native());
    // "/a/b/." becomes folder "a" with the name "b". A final ".." cannot be resolved from the text
    // alone, so it is refused.
    while (!parts.names.empty() && parts.names.back() == ".")
        parts.names.pop_back();
    if (parts.names.empty() || parts.names.back() == "..") return std::unexpected(IoError::unsafe_path());
    std::string name = std::move(parts.names.back());
    parts.names.pop_back();
    auto folder = absolute_names(parts);
    if (!folder) return std::unexpected(std::move(folder).error());
    return FinalName{std::move(*folder), std::move(name)};
}

// True for an absolute path whose names are all real names: no empty, "." or ".." part and no
// trailing "/". Such a path's folder is the text before its last "/", the key the cache keeps it under.
bool is_plain_absolute(std::string_view text) {
    if (text.empty() || text.front() != '/') return false;
    std::size_t start = 1;
    for (;;) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view name = text.substr(start, end - start);
        // This test comes before the end test so that "/" and "/a/" fail: both finish with an
        // empty name.
        if (name.empty() || name == "." || name == "..") return false;
        if (end == text.size()) return true;
        start = end + 1;
    }
}

// Walks down holding one handle at a time, so renaming or swapping a folder already passed cannot
// redirect the rest. An empty list yields the root itself.
IoResult<UniqueFd> open_names(const std::vector<std::string>& names, bool create) {
    // Refuse before anything is opened, so that a refused path creates no folder.
    for (const auto& name : names)
        if (name == "." || name == "..") return std::unexpected(IoError::unsafe_path());

    auto current = platform::open_root_folder();
    if (!current) return current;
    for (const auto& name : names) {
        auto next = platform::open_folder_at(*current, name);
        // Only a missing folder is created; a link or a permission error goes back to the caller
        // as it is.
        if (!next && create && next.error().kind == platform::IoKind::not_found) {
            auto made = platform::make_folder_at(*current, name);
            // Another thread or process may have created it in between.
            if (!made && made.error().kind != platform::IoKind::already_exists)
                return std::unexpected(std::move(made).error());
            // Opened again by the same call as an existing folder, so whatever now stands under
            // the name, even if another process made it, meets the same checks.
            next = platform::open_folder_at(*current, name);
        }
        if (!next) return next;
        current = std::move(next);
    }
    return current;
}

// Windows reserves device names whatever the extension or letter case, so only the text before the
// first dot counts: "nul.txt" and "com1.log" are reserved, while "COM10" and "console" are not.
bool is_reserved_device_stem(std::string_view part) {
    std::string stem(part.substr(0, part.find('.')));
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static constexpr std::array<std::string_view, 6> kNames = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
    for (auto name : kNames)
        if (stem == name) return true;
    if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
    const std::string_view number = std::string_view(stem).substr(3);
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
    // Superscript one, two and three in UTF-8.
    return number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3";
}

// True when a part of a relative path can be a file or folder name on Windows as well.
bool is_portable_name(std::string_view part) {
    if (part.empty()) return false;
    std::size_t utf16_units = 0;
    for (std::size_t at = 0; at < part.size();) {
        const auto code = utf8_next_code_point(part, at);
        if (!code) return false;
        if (*code < 0x20 || (*code >= 0x7f && *code <= 0x9f)) return false;
        // Windows limits a name to 255 UTF-16 units, not bytes. A code point from U+10000 up takes
        // two, so 127 of them (254 units) fit and 128 do not.
        utf16_units += *code >= 0x10000 ? 2 : 1;
    }
    // Windows drops a trailing dot or space, so "a." would end up naming the same file as "a".
    if (part.back() == ' ' || part.back() == '.') return false;
    // The colon and backslash are absent here because both callers refuse them in the whole text
    // first, and "/" has already separated the parts.
    if (part.find_first_of("<>*?|\"") != std::string_view::npos) return false;
    if (utf16_units > 255) return false;
    return !is_reserved_device_stem(part);
}

// A path that cannot be examined counts as no link, which lets validate_relative_path accept a
// file that does not exist yet.
bool is_link(const std::filesystem::path& path) {
    const auto info = platform::path_info(path, platform::FollowLinks::no);
    return info && info->kind == platform::EntryKind::link;
}

Result<std::filesystem::path> refuse(std::string_view message) {
    return std::unexpected(BackendError(core::codes::kUnsafePath, message));
}

}  // namespace

IoResult<UniqueFd> open_dir_no_follow(const std::filesystem::path& path, bool create) {
    auto names = absolute_names(split_path(path.native()));
    if (!names) return std::unexpected(std::move(names).error());
    return open_names(*names, create);
}

// With create, only the folders above the final name are made, never the name itself.
IoResult<CheckedPath> check_safe_path(const std::filesystem::path& path, bool create) {
    auto split = split_final_name(path);
    if (!split) return std::unexpected(std::move(split).error());
    auto folder = open_names(split->folder, create);
    if (!folder) return std::unexpected(std::move(folder).error());
    return CheckedPath{std::move(split->name), std::move(*folder)};
}

// The fast path looks the parent up by its text, which equals the key folder() stores; "/a.txt"
// gives the empty key of the root. The returned pointer points into folders_ and holds only until
// a later call evicts that entry, so callers use it at once.
IoResult<std::pair<const UniqueFd*, std::string>> FolderCache::parent(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (is_plain_absolute(text)) {
        const std::size_t last = text.rfind('/');
        if (const auto found = folders_.find(text.substr(0, last)); found != folders_.end())
            return std::pair{&found->second, text.substr(last + 1)};
    }
    auto split = split_final_name(path);
    if (!split) return std::unexpected(std::move(split).error());
    auto opened = folder(split->folder);
    if (!opened) return std::unexpected(std::move(opened).error());
    return std::pair{*opened, std::move(split->name)};
}

IoResult<UniqueFd> FolderCache::open_regular_file(const std::filesystem::path& path) {
    auto found = parent(path);
    if (!found) return std::unexpected(std::move(found).error());
    return platform::open_file_at(*found->first, found->second, platform::FileAccess::read);
}

IoResult<platform::FileInfo> FolderCache::regular_file_info(const std::filesystem::path& path) {
    auto found = parent(path);
    if (!found) return std::unexpected(std::move(found).error());
    auto info = platform::entry_info_at(*found->first, found->second);
    if (info && info->kind != platform::EntryKind::regular) return std::unexpected(IoError::unsafe_path());
    return info;
}

IoResult<const UniqueFd*> FolderCache::folder(const std::vector<std::string>& names) {
    for (const auto& name : names)
        if (name == "." || name == "..") return std::unexpected(IoError::unsafe_path());
    // The deepest folder on the way that is open already; the rest is opened from there.
    std::vector<std::string> keys(names.size() + 1);
    // For the names a and b the keys are "", "/a" and "/a/b": keys[i] is the folder reached after
    // i names.
    for (std::size_t i = 0; i < names.size(); ++i)
        keys[i + 1] = keys[i] + "/" + names[i];
    std::size_t depth = names.size();
    const UniqueFd* current = nullptr;
    for (;; --depth) {
        if (const auto found = folders_.find(keys[depth]); found != folders_.end()) {
            current = &found->second;
            break;
        }
        if (depth == 0) break;
    }
    // Counts the folders still to open plus one for the root, even if the root is open already.
    // With 510 held and two to open, 513 exceeds 512 and the cache is trimmed.
    if (folders_.size() + (names.size() - depth) + 1 > kMaxFolders) {
        // The folders on this path's way stay; every other one goes.
        const auto on_the_way = [&](const std::string& key) {
            return std::any_of(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(depth) + 1,
                               [&](const std::string& way) { return way == key; });
        };
        // Erasing other entries leaves current valid, since an unordered_map keeps references to
        // the elements that remain.
        std::erase_if(folders_, [&](const auto& entry) { return !current || !on_the_way(entry.first); });
        if (current == nullptr) depth = 0;
    }
    if (current == nullptr) {
        auto root = platform::open_root_folder();
        if (!root) return std::unexpected(std::move(root).error());
        current = &(folders_[keys[0]] = std::move(*root));
    }
    for (; depth < names.size(); ++depth) {
        auto next = platform::open_folder_at(*current, names[depth]);
        if (!next) return std::unexpected(std::move(next).error());
        // Each folder is stored before the next is opened, so a failure further down leaves the
        // upper ones cached. A rehash on insertion does not move the element current points to.
        current = &(folders_[keys[depth + 1]] = std::move(*next));
    }
    return current;
}

IoResult<void> create_dir_safe(const std::filesystem::path& path) {
    auto folder = open_dir_no_follow(path, true);
    if (!folder) return std::unexpected(std::move(folder).error());
    return {};
}

Result<std::filesystem::path> validate_relative_path(const std::filesystem::path& base,
                                                     std::string_view relative) {
    if (relative.empty()) return refuse(kUnsafeRelative);
    if (relative.find_first_of(":\\") != std::string_view::npos) return refuse(kUnsafeRelative);

    // Only a leading "/", a leading "." and ".." anywhere count here; empty and later "." parts are
    // left to the per-part checks below.
    if (relative.front() == '/' || relative == "." || relative.starts_with("./"))
        return refuse(kUnsafeRelative);
    // Checked over the whole path before the parts, so "a/../b" is reported as an unsafe path; the
    // part check would call ".." a reserved name because of its final dot.
    for (const auto& name : split_path(std::string(relative)).names)
        if (name == "..") return refuse(kUnsafeRelative);

    std::error_code error;
    // Made absolute so the climb covers every folder up to the root, even for a relative base. It
    // stops where a path is its own parent, or at an empty path if absolute() failed.
    std::filesystem::path above = std::filesystem::absolute(base, error);
    if (error) above = base;
    while (!above.empty()) {
        if (is_link(above)) return refuse(kLinkedBase);
        auto parent = above.parent_path();
        if (parent == above) break;
        above = std::move(parent);
    }

    std::filesystem::path result = base;
    std::size_t start = 0;
    // The loop also runs with start at the very end, so "mods/" yields a last empty part and is
    // refused, as is "a//b".
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view part = relative.substr(start, end - start);
        if (!is_portable_name(part)) return refuse(kReservedName);
        result /= std::filesystem::path(std::string(part));
        // Tested after each part, so a link at "mods" is refused before "mods/a.jar" is looked at
        // through it.
        if (is_link(result)) return refuse(kLinkInside);
        start = end + 1;
    }
    return result;
}

// Repeats the text rules of validate_relative_path, so a rule changed in one must change in the
// other, or names accepted here would fail there.
bool is_safe_relative_text(std::string_view relative) {
    if (relative.empty() || relative.find_first_of(":\\") != std::string_view::npos) return false;
    if (relative.front() == '/' || relative == "." || relative.starts_with("./")) return false;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view part = relative.substr(start, end - start);
        if (part == ".." || !is_portable_name(part)) return false;
        start = end + 1;
    }
    return true;
}

std::string_view parent_of(std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
}

}  // namespace pellix::core

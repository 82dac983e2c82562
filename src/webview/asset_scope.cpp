/*
 * Decides which absolute paths the page may load and reads those files with a size limit. A path
 * is first checked for form, then compared with the admitted folders as literal text and with the
 * patterns as globs; one match is enough. `read` passes through `allows` before it opens anything.
 * The mutex covers the list of admitted folders and is held during the comparison, not during file
 * access, so a slow read does not block the admission of a folder.
 */
#include "webview/asset_scope.h"

#include <span>

#include "core/error.h"
#include "core/files.h"
#include "core/paths.h"
#include "platform/fs.h"
#include "webview/manifest.h"

namespace pellix::webview {

namespace {

// Expects a leading "/", which is skipped unchecked. Empty parts are kept so that callers can
// reject them: "/a//b" gives "a", "", "b". The parts are views into `path` and must not outlive
// it.
std::vector<std::string_view> split_components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 1;  // past the leading "/"
    // With `<=`, a path ending in "/" still yields its final empty part: "/a/" gives "a" and "".
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// A path the scope can reason about: absolute, and every component a real name.
bool is_normal_absolute(std::string_view path) {
    // The bare root "/" is refused as well, so the whole file system cannot be admitted as a
    // folder.
    if (path.size() < 2 || path.front() != '/') return false;
    // A NUL would end the path early in system calls that take C strings, so the file opened could
    // differ from the path checked.
    if (path.find('\0') != std::string_view::npos) return false;
    for (const std::string_view part : split_components(path))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

// On a mismatch the latest "*" takes one more character and matching resumes after it. For "*.png"
// against "a.b.png", the "." after "a" matches, "b" fails against "p", and the star grows until it
// holds "a.b". Going back to earlier stars is never needed.
bool component_matches(std::string_view pattern, std::string_view text) {
    // Glob with "*" only; iterative with one backtrack point.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match empty text.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// A "**" tries each possible number of swallowed components, from none to all. For "**", "x"
// against "a", "x", skipping none fails because "x" is not "a", and skipping one matches.
bool components_match(std::span<const std::string_view> pattern, std::span<const std::string_view> path) {
    if (pattern.empty()) return path.empty();
    if (pattern.front() == "**") {
        for (std::size_t skip = 0; skip <= path.size(); ++skip)
            if (components_match(pattern.subspan(1), path.subspan(skip))) return true;
        return false;
    }
    if (path.empty() || !component_matches(pattern.front(), path.front())) return false;
    return components_match(pattern.subspan(1), path.subspan(1));
}

}  // namespace

bool path_pattern_matches(std::string_view pattern, std::string_view path) {
    if (pattern.empty() || pattern.front() != '/' || path.empty() || path.front() != '/') return false;
    const auto pattern_parts = split_components(pattern);
    const auto path_parts = split_components(path);
    return components_match(pattern_parts, path_parts);
}

std::vector<std::string> AssetScope::manifest_patterns(const std::filesystem::path& local_data_base) {
    static constexpr std::string_view kPlaceholder = "$LOCALDATA";
    std::string base = local_data_base.string();
    // A "/" left at the end would produce an empty component where the rest of a pattern starts
    // with "/", and such a pattern matches no path that passes the form check.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::vector<std::string> out;
    for (const std::string_view pattern : app_manifest().asset_scope) {
        PELLIX_CHECK(pattern.starts_with(kPlaceholder));
        out.push_back(base + std::string(pattern.substr(kPlaceholder.size())));
    }
    return out;
}

AssetScope::AssetScope(std::vector<std::string> patterns) : patterns_(std::move(patterns)) {}

bool AssetScope::allow_directory(const std::filesystem::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (!is_normal_absolute(text)) return false;
    const std::lock_guard lock(mutex_);
    // Admitting the same folder again succeeds without adding a second entry.
    for (const std::string& tree : trees_)
        if (tree == text) return true;
    trees_.push_back(std::move(text));
    return true;
}

bool AssetScope::allows(std::string_view path) const {
    if (!is_normal_absolute(path)) return false;
    // A file whose name no managed path may hold (a reserved device name, a character Windows
    // refuses) is never served, whichever folder admits it; the screenshot listing leaves it out.
    if (!core::is_safe_relative_text(path.substr(path.rfind('/') + 1))) return false;
    const std::lock_guard lock(mutex_);
    // The "/" must follow directly after the folder's text, with something behind it: the tree
    // "/a/b" admits "/a/b/c", but neither "/a/bc" nor "/a/b" itself.
    for (const std::string& tree : trees_)
        if (path.size() > tree.size() + 1 && path.starts_with(tree) && path[tree.size()] == '/') return true;
    for (const std::string& pattern : patterns_)
        if (path_pattern_matches(pattern, path)) return true;
    return false;
}

platform::IoResult<std::string> AssetScope::read(std::string_view path, std::uint64_t max_size) const {
    using platform::IoError;
    using platform::IoKind;
    if (!allows(path))
        return std::unexpected(IoError::custom(IoKind::permission_denied, "Outside the asset scope"));
    const auto file = PELLIX_TRY(core::open_file_checked(std::filesystem::path(std::string(path))));
    const auto info = PELLIX_TRY(platform::stat_file(file));
    // Checked before the reserve, so the memory set aside up front stays within `max_size`.
    if (info.size > max_size)
        return std::unexpected(
            IoError::custom(IoKind::invalid_data, "File too large for the asset protocol"));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.size));
    char buffer[64 * 1024];
    // The limit is tested again because the file may grow after its size was taken. With `<=`, a
    // file of exactly `max_size` bytes gets one more read, which returns 0 and ends in success; a
    // single byte more leaves the loop and is refused.
    while (bytes.size() <= max_size) {
        const std::size_t got = PELLIX_TRY(platform::read_some(file, buffer));
        if (got == 0) return bytes;
        bytes.append(buffer, got);
    }
    return std::unexpected(IoError::custom(IoKind::invalid_data, "File too large for the asset protocol"));
}

}  // namespace pellix::webview

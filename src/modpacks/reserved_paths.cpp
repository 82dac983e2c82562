/*
 * Both checks begin with strip_unreserved, which refuses reserved first components and hands on
 * the trimmed text. One then joins it to a base folder through validate_relative_path; the other
 * judges the text alone and picks the refusal message itself. resolve_pack_path wraps the joining
 * check and replaces its error code.
 */
#include "modpacks/reserved_paths.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/paths.h"

namespace pellix::modpacks {

namespace {

core::BackendError refusal(std::string_view message) {
    return core::BackendError(core::codes::kUnsafePath, message);
}

// The path without trailing "/", once its first component is known not to be reserved.
core::Result<std::string_view> strip_unreserved(std::string_view pack_path) {
    while (!pack_path.empty() && pack_path.back() == '/')
        pack_path.remove_suffix(1);
    // For "Saves/world/" this is "saves", so everything below a reserved folder is refused too.
    // Without a "/", find gives npos and substr takes the whole path.
    const std::string first = core::ascii_lower(pack_path.substr(0, pack_path.find('/')));
    if (std::ranges::find(kReservedInstanceNames, first) != kReservedInstanceNames.end())
        return std::unexpected(refusal(kReservedPathMessage));
    // A path of slashes alone arrives here empty; refusing it also lets check_reserved_pack_text
    // call front() on the result.
    if (pack_path.empty()) return std::unexpected(refusal("Unsafe relative path"));
    return pack_path;
}

}  // namespace

core::Result<std::filesystem::path> check_reserved_instance_path(const std::filesystem::path& base,
                                                                 std::string_view pack_path) {
    return core::validate_relative_path(base, PELLIX_TRY(strip_unreserved(pack_path)));
}

core::Result<void> check_reserved_pack_text(std::string_view pack_path) {
    const std::string_view path = PELLIX_TRY(strip_unreserved(pack_path));
    if (core::is_safe_relative_text(path)) return {};
    // The same split of the refusals as validate_relative_path makes: climbing, absolute and drive
    // paths first, names Windows cannot hold after.
    bool climbs = path.find_first_of(":\\") != std::string_view::npos || path.front() == '/' || path == "." ||
                  path.starts_with("./");
    // Compares whole components: "a/../b" yields "a", then ".." at offset 2 and stops, while
    // "a..b" does not count as climbing.
    for (std::size_t start = 0; !climbs && start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        climbs = path.substr(start, end - start) == "..";
        start = end + 1;
    }
    return std::unexpected(refusal(climbs ? "Unsafe relative path" : "Reserved Windows path"));
}

core::Result<std::filesystem::path> resolve_pack_path(const std::filesystem::path& base,
                                                      std::string_view pack_path) {
    auto joined = check_reserved_instance_path(base, pack_path);
    if (!joined) return std::unexpected(core::BackendError(kMrpackArchiveCode, joined.error().message));
    return joined;
}

}  // namespace pellix::modpacks

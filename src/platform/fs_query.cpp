#include "platform/fs.h"

// Path queries built on path_info alone, so every system shares them.
namespace pellix::platform {

bool exists_following_links(const std::filesystem::path& path) {
    return path_info(path, FollowLinks::yes).has_value();
}

EntryKind entry_kind(const std::filesystem::path& path) {
    const auto info = path_info(path, FollowLinks::no);
    if (!info) return info.error().kind == IoKind::not_found ? EntryKind::absent : EntryKind::other;
    return info->kind;
}

}  // namespace pellix::platform

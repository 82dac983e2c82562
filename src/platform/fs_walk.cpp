#include <string>

#include "platform/fs.h"

// The tree walk is built on the confined primitives alone, so every system shares it.
namespace pellix::platform {

namespace {

// False when `visit` ended the walk.
IoResult<bool> walk_folder(const UniqueFd& folder, const std::string& prefix,
                           const std::function<bool(const TreeEntry&)>& visit) {
    auto entries = list_folder_entries(folder);
    if (!entries) return std::unexpected(std::move(entries).error());
    for (const FolderEntry& entry : *entries) {
        std::string relative = prefix.empty() ? entry.name : prefix + "/" + entry.name;
        if (entry.info.kind != EntryKind::folder) {
            if (!visit(TreeEntry{std::move(relative), entry.info})) return false;
            continue;
        }
        auto child = open_folder_at(folder, entry.name);
        if (!child) return std::unexpected(std::move(child).error());
        auto going = walk_folder(*child, relative, visit);
        if (!going || !*going) return going;
    }
    return true;
}

}  // namespace

IoResult<void> walk_tree(const UniqueFd& folder, const std::function<bool(const TreeEntry&)>& visit) {
    auto walked = walk_folder(folder, std::string(), visit);
    if (!walked) return std::unexpected(std::move(walked).error());
    return {};
}

}  // namespace pellix::platform

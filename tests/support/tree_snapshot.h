#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.h"

namespace pellix::testing {

// Every entry below `root`, examined without following links: folders as "dir", links as
// "link -> <target>", files as "file: <content>", anything else as "other". A missing root gives an
// empty listing.
inline std::map<std::string, std::string> snapshot_tree(const std::filesystem::path& root) {
    std::map<std::string, std::string> entries;
    if (!std::filesystem::exists(std::filesystem::symlink_status(root))) return entries;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const auto relative = it->path().lexically_relative(root).string();
        const auto status = it->symlink_status();
        if (std::filesystem::is_symlink(status)) {
            entries[relative] = "link -> " + std::filesystem::read_symlink(it->path()).string();
        } else if (std::filesystem::is_directory(status)) {
            entries[relative] = "dir";
        } else if (std::filesystem::is_regular_file(status)) {
            entries[relative] = "file: " + read_file(it->path());
        } else {
            entries[relative] = "other";
        }
    }
    return entries;
}

}  // namespace pellix::testing

#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "platform/fs.h"
#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace pellix::core {

// A final name together with its opened parent folder, as check_safe_path returns it. Operations
// on the name go through the folder, so nothing above it can be swapped for a link meanwhile.
struct CheckedPath {
    std::string name;
    platform::UniqueFd folder;
};

// Opens a folder from the root down, one name at a time, never following a link. With `create`,
// missing folders on the way are created. "." and ".." components are refused.
platform::IoResult<platform::UniqueFd> open_dir_no_follow(const std::filesystem::path& path, bool create);

// Splits a path into its opened parent folder and its final name. The final name is not examined.
platform::IoResult<CheckedPath> check_safe_path(const std::filesystem::path& path, bool create);

// Opens regular files as check_safe_path and open_regular_file do, for passes over long lists of
// files that share folders: each folder on the way is opened (never through a link) only once and
// kept open, and a later path below it is opened relative to it, so nothing above can be swapped for
// a link meanwhile. At most kMaxFolders folders are held, enough for the asset and library folders of
// a game version; when a path needs more, the folders off its way are let go. Not thread-safe.
class FolderCache {
  public:
    static constexpr std::size_t kMaxFolders = 512;

    platform::IoResult<platform::UniqueFd> open_regular_file(const std::filesystem::path& path);
    // The metadata of the regular file at `path`, reached as open_regular_file reaches it and refused
    // where it refuses, without opening the file itself.
    platform::IoResult<platform::FileInfo> regular_file_info(const std::filesystem::path& path);

  private:
    // The opened folder that holds `path` and the final name; refusals as check_safe_path's.
    platform::IoResult<std::pair<const platform::UniqueFd*, std::string>> parent(
        const std::filesystem::path& path);
    // The opened folder of the absolute folder path `names` (names joined by "/").
    platform::IoResult<const platform::UniqueFd*> folder(const std::vector<std::string>& names);

    std::unordered_map<std::string, platform::UniqueFd> folders_;
};

// Creates a folder and every missing folder above it without following links.
platform::IoResult<void> create_dir_safe(const std::filesystem::path& path);

// Checks a relative path taken from data ("/" separated) before it is joined to `base`: no "..",
// no absolute or drive paths, no names Windows cannot hold, and no existing link on the way.
// Returns base joined with the relative path; refusals have code "unsafe_path".
Result<std::filesystem::path> validate_relative_path(const std::filesystem::path& base,
                                                     std::string_view relative);
// The part of validate_relative_path that needs no disk: true when the text is relative, has no
// ".." and only names Windows can hold. Links are left to the opening.
bool is_safe_relative_text(std::string_view relative);

// The folder part of a relative path text ("/" separated), as a view into it: "mods" for
// "mods/a.jar", empty for a name without a folder.
std::string_view parent_of(std::string_view relative);

}  // namespace pellix::core

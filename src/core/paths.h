#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"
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

// Creates a folder and every missing folder above it without following links.
platform::IoResult<void> create_dir_safe(const std::filesystem::path& path);

// Checks a relative path taken from data ("/" separated) before it is joined to `base`: no "..",
// no absolute or drive paths, no names Windows cannot hold, and no existing link on the way.
// Returns base joined with the relative path; refusals have code "unsafe_path".
Result<std::filesystem::path> validate_relative_path(const std::filesystem::path& base, std::string_view relative);

}  // namespace pellix::core

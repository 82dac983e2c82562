#pragma once

#include <filesystem>

#include "core/error.h"
#include "platform/io_error.h"
#include "platform/unique_fd.h"

// Small file operations of the loader installers and the game's log files, all through the confined
// path rules: no link is followed anywhere on the way.
namespace pellix::game::loaders {

// "<stem>.<uuid>.part" beside `target`: where a new copy is written before it is renamed over it.
std::filesystem::path part_path(const std::filesystem::path& target);

// Deletes the file at `path` (a link itself is deleted, never what it points to; a folder is not
// removed). No folder is created.
platform::IoResult<void> remove_file_checked(const std::filesystem::path& path);

// Renames `from` to `to`, replacing an existing destination. A missing source fails with its own
// error; a source or an existing destination that is a link is refused ("Unsafe filesystem path or
// link", code "permission") and both names stay as they were. No folder is created.
core::Result<void> rename_file_checked(const std::filesystem::path& from, const std::filesystem::path& to);

// Opens `path` for appending, creating the file and its missing parent folders. Only a regular file
// with exactly one link is accepted; a link, a FIFO, a folder or a file with a second name is
// refused ("Unsafe filesystem path or link", permission denied).
platform::IoResult<platform::UniqueFd> open_log_file_checked(const std::filesystem::path& path);

}  // namespace pellix::game::loaders

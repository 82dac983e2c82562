#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

// Confined file primitives. Each one works inside an opened folder on a single name (never a path
// with separators, never "." or "..") and never follows a link in that name; a bad name is refused
// with IoError::unsafe_path(). Every failure is an IoError.
namespace pellix::platform {

// What a name in a folder is, examined without following a link.
enum class EntryKind { absent, link, folder, regular, other };

enum class FileAccess {
    read,          // existing file, read only
    read_write,    // existing file, read and write
    write_create,  // write only, created when missing (never truncated on open)
    create_new,    // read and write, the name must not exist yet
};

enum class RenameMode {
    replace,     // an existing file at the destination is replaced
    no_replace,  // fails with already-exists when anything is at the destination
};

// True for a name the primitives accept: not empty, not "." or "..", without "/" or NUL.
bool is_single_name(std::string_view name);

// The root folder "/".
IoResult<UniqueFd> open_root_folder();

// Opens a folder by name for reading. A link in its place is refused with IoError::unsafe_path();
// anything else that is not a folder gives the system's "not a directory" error.
IoResult<UniqueFd> open_folder_at(const UniqueFd& folder, std::string_view name);

// Opens a regular file by name. The open never blocks (a FIFO is opened non-blocking and then
// refused); a link, a folder or any other non-regular entry is refused with IoError::unsafe_path().
// The returned descriptor is blocking.
IoResult<UniqueFd> open_file_at(const UniqueFd& folder, std::string_view name, FileAccess access);

IoResult<void> make_folder_at(const UniqueFd& folder, std::string_view name);

// `absent` when nothing has that name; other failures are returned.
IoResult<EntryKind> entry_kind_at(const UniqueFd& folder, std::string_view name);

// The permission bits (read, write and execute of owner, group and others) of the regular file
// `name`; empty when nothing has that name or it is not a regular file.
IoResult<std::optional<mode_t>> regular_file_permissions_at(const UniqueFd& folder, std::string_view name);

// Renames between two opened folders. A folder at the destination is never checked here; callers
// that must not replace a folder look first (rename(2) replaces an empty folder with a folder).
IoResult<void> rename_at(const UniqueFd& from_folder, std::string_view from_name, const UniqueFd& to_folder,
                         std::string_view to_name, RenameMode mode);

// Removes a file (or a link itself) by name; a folder is not removed.
IoResult<void> remove_file_at(const UniqueFd& folder, std::string_view name);

IoResult<struct stat> stat_file(const UniqueFd& file);

// Sets the permission bits of an open file. Set-user-ID, set-group-ID and sticky bits are dropped.
IoResult<void> set_file_mode(const UniqueFd& file, mode_t mode);

// A second handle on the same open file or folder.
IoResult<UniqueFd> duplicate_handle(const UniqueFd& handle);

// Sets the file's size (a larger size leaves a hole that reads as zeros).
IoResult<void> truncate_file(const UniqueFd& file, std::uint64_t size);

// Forces the file's data to the disk.
IoResult<void> sync_file(const UniqueFd& file);

// Closes the descriptor and reports a failure of the close itself.
IoResult<void> close_file(UniqueFd file);

// Writes every byte, retrying interrupted writes; a write that accepts nothing fails with write_zero
// "failed to write whole buffer".
IoResult<void> write_all(const UniqueFd& file, std::string_view bytes);

// One read into `buffer`, retried when interrupted; 0 at the end of the file.
IoResult<std::size_t> read_some(const UniqueFd& file, std::span<char> buffer);

// Copies everything from the current position of `from` to its end into `to`, in bounded chunks.
// Returns the number of bytes copied.
IoResult<std::uint64_t> copy_stream(const UniqueFd& from, const UniqueFd& to);

// The names in an opened folder, "." and ".." left out, in the order the system lists them.
IoResult<std::vector<std::string>> list_folder_names(const UniqueFd& folder);

}  // namespace pellix::platform

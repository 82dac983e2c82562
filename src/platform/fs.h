#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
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
    append,        // write only, created when missing with mode 0644, every write lands at the end
};

// What the system records about a file, a folder or a link.
struct FileInfo {
    EntryKind kind = EntryKind::other;
    std::uint64_t size = 0;
    std::uint64_t links = 0;                 // hard links to it
    std::uint32_t permissions = 0;           // the mode's permission bits, set-ID and sticky bits included
    std::int64_t modified_seconds = 0;       // last change of the content, whole seconds since 1970 UTC
    std::uint32_t modified_nanoseconds = 0;  // the part of that time below a second
    std::uint64_t device = 0;                // the file system that holds it
    std::uint64_t inode = 0;                 // the file's number on that file system
};

// One entry of a folder: its name and what it is, a link examined as the link itself.
struct FolderEntry {
    std::string name;
    FileInfo info;
};

// One entry met by walk_tree: its path below the walked folder ("/" separated) and what it is.
struct TreeEntry {
    std::string relative;
    FileInfo info;
};

// Whether a path query looks through a link as its final name or examines the link itself.
enum class FollowLinks { no, yes };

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
IoResult<std::optional<std::uint32_t>> regular_file_permissions_at(const UniqueFd& folder,
                                                                   std::string_view name);

// Renames between two opened folders. A folder at the destination is never checked here; callers
// that must not replace a folder look first (rename(2) replaces an empty folder with a folder).
IoResult<void> rename_at(const UniqueFd& from_folder, std::string_view from_name, const UniqueFd& to_folder,
                         std::string_view to_name, RenameMode mode);

// Removes a file (or a link itself) by name; a folder is not removed.
IoResult<void> remove_file_at(const UniqueFd& folder, std::string_view name);

// `absent` is never reported here: a missing name fails with not_found.
IoResult<FileInfo> entry_info_at(const UniqueFd& folder, std::string_view name);

// Removes an empty folder by name; a link in its place is not followed and not removed.
IoResult<void> remove_folder_at(const UniqueFd& folder, std::string_view name);

IoResult<FileInfo> stat_file(const UniqueFd& file);

// Sets the permission bits of an open file. Set-user-ID, set-group-ID and sticky bits are dropped.
IoResult<void> set_file_mode(const UniqueFd& file, std::uint32_t mode);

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

// One read at `offset`, leaving the file's position alone; retried when interrupted, 0 at the end.
IoResult<std::size_t> read_at(const UniqueFd& file, std::span<char> buffer, std::uint64_t offset);

// Moves the file's position to `offset` bytes from its start.
IoResult<void> seek_file(const UniqueFd& file, std::uint64_t offset);

// Tells the system that the file will be read once from start to end, so that it reads ahead. Only
// a hint: a descriptor that does not take it (a pipe) is left as it is.
void advise_sequential_read(const UniqueFd& file);

// A second descriptor of the same open file, sharing its position; closed on exec like every
// descriptor here.
IoResult<UniqueFd> duplicate_descriptor(int descriptor);

// Copies everything from the current position of `from` to its end into `to`, in bounded chunks.
// Returns the number of bytes copied.
IoResult<std::uint64_t> copy_stream(const UniqueFd& from, const UniqueFd& to);

// The names in an opened folder, "." and ".." left out, in the order the system lists them.
IoResult<std::vector<std::string>> list_folder_names(const UniqueFd& folder);

// An entry of a folder listing and what it is, never looking through a link.
struct ListedEntry {
    std::string name;
    EntryKind kind;
};

// The entries of an opened folder, "." and ".." left out, in the order the system lists them. The
// kinds come with the listing where the file system gives them, so a walk over many files examines
// none of them one by one.
IoResult<std::vector<ListedEntry>> list_folder_kinds(const UniqueFd& folder);

// The entries of an opened folder with what each one is, links not followed, in listing order.
IoResult<std::vector<FolderEntry>> list_folder_entries(const UniqueFd& folder);

// Walks the tree below an opened folder, depth first in listing order. Folders are entered (never
// through a link) and not passed to `visit`; every other entry, links included, is. `visit` returns
// false to end the walk early, which is not a failure. The first listing or opening failure ends
// the walk and is returned.
IoResult<void> walk_tree(const UniqueFd& folder, const std::function<bool(const TreeEntry&)>& visit);

// Path queries, for paths the launcher does not manage (a Java on the search path, a file the user
// picked) or for a look that is not followed by an open. A path that a later step opens goes
// through an opened folder instead, so that nothing can be swapped in between.

// What is at `path`; with FollowLinks::no a link as the final name is examined itself.
IoResult<FileInfo> path_info(const std::filesystem::path& path, FollowLinks follow);

// Whether anything is at `path`, a link as the final name followed (a dangling link names
// nothing). Anything that cannot be examined counts as nothing there.
bool exists_following_links(const std::filesystem::path& path);

// What is at `path`, a link as the final name examined itself: `absent` when nothing is there,
// `other` when it cannot be examined.
EntryKind entry_kind(const std::filesystem::path& path);

// Opens a folder by path as the system resolves it, links on the way included, for listing it or
// asking about its volume. With FollowLinks::no a link as the final name is refused with
// IoError::unsafe_path().
IoResult<UniqueFd> open_folder_path(const std::filesystem::path& path, FollowLinks follow);

}  // namespace pellix::platform

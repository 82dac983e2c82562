/*
 * Implements the confined file primitives on Linux's *at calls, so that a name is resolved against
 * an opened folder and not against a path that could change meanwhile. Functions that take a name
 * check it with is_single_name, copy it into a NUL-terminated string and turn errno into an
 * IoError. Successful opens hand their descriptor to a UniqueFd. The listings share one directory
 * reader, and entry kinds come from a file mode or from the type the listing itself carries.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace pellix::platform {

namespace {

// Size of the one buffer copy_stream reuses for all its reads, which bounds its memory whatever
// the file's length.
constexpr std::size_t kCopyChunk = 256 * 1024;

// Takes the error number as an argument so that a caller can save errno before a further call
// overwrites it.
std::unexpected<IoError> os_error(int err) {
    return std::unexpected(IoError::from_errno(err));
}
std::unexpected<IoError> unsafe() {
    return std::unexpected(IoError::unsafe_path());
}

// Sockets, FIFOs and devices all end as `other`. A link shows up only when the mode came from a
// call that does not follow it.
EntryKind kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return EntryKind::link;
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISREG(mode)) return EntryKind::regular;
    return EntryKind::other;
}

// A negative size becomes 0 rather than a huge unsigned number. The mask cuts off the file type:
// mode 0104755 gives kind `regular` and permissions 04755.
FileInfo info_of(const struct stat& status) {
    return FileInfo{
        .kind = kind_of(status.st_mode),
        .size = status.st_size < 0 ? 0 : static_cast<std::uint64_t>(status.st_size),
        .links = static_cast<std::uint64_t>(status.st_nlink),
        .permissions = static_cast<std::uint32_t>(status.st_mode & 07777),
        .modified_seconds = static_cast<std::int64_t>(status.st_mtim.tv_sec),
        .modified_nanoseconds = static_cast<std::uint32_t>(status.st_mtim.tv_nsec),
        .device = static_cast<std::uint64_t>(status.st_dev),
        .inode = static_cast<std::uint64_t>(status.st_ino),
    };
}

// O_NOFOLLOW makes the kernel refuse a link as the final name, and O_CLOEXEC keeps the descriptor
// out of programs started later. No case sets O_TRUNC, so existing content survives the open.
int open_flags(FileAccess access) {
    // O_NONBLOCK keeps the open of a FIFO (or a device) from waiting for a peer; it is cleared once
    // the descriptor is known to be a regular file.
    const int common = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    switch (access) {
        case FileAccess::read:
            return common | O_RDONLY;
        case FileAccess::read_write:
            return common | O_RDWR;
        case FileAccess::write_create:
            return common | O_WRONLY | O_CREAT;
        // O_EXCL makes the check for an existing name and the creation one step; even a dangling
        // link there fails with EEXIST.
        case FileAccess::create_new:
            return common | O_RDWR | O_CREAT | O_EXCL;
        case FileAccess::append:
            return common | O_WRONLY | O_CREAT | O_APPEND;
    }
    return common | O_RDONLY;
}

// Logs are the only files opened for appending; nobody but their owner writes them.
mode_t creation_mode(FileAccess access) {
    // The umask is taken off either value and matters only when the file is created: under 002,
    // 0666 becomes 0664 while 0644 stays without group write.
    return access == FileAccess::append ? 0644 : 0666;
}

// After an open refused with one of the errors a non-regular entry causes, tells a link, a folder or
// a special file (refused as unsafe) from a genuine system failure (returned as it is).
std::unexpected<IoError> classify_open_failure(const UniqueFd& folder, std::string_view name, int err) {
    // A link gives ELOOP, a folder opened for writing EISDIR, a FIFO without a reader ENXIO. The
    // number alone does not settle it, since a running program, a regular file, gives ETXTBSY, so
    // the entry itself decides. If it is regular, gone or cannot be examined, the original error
    // stands.
    if (err == ELOOP || err == EISDIR || err == ENXIO || err == ENOTDIR || err == EOPNOTSUPP ||
        err == ENODEV || err == ETXTBSY) {
        auto kind = entry_kind_at(folder, name);
        if (kind && *kind != EntryKind::regular && *kind != EntryKind::absent) return unsafe();
    }
    return os_error(err);
}

}  // namespace

// NUL is refused because the callers pass c_str() on: a name of "a", NUL, "b" would otherwise act
// on the entry "a".
bool is_single_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

IoResult<UniqueFd> open_root_folder() {
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return os_error(errno);
    return UniqueFd(fd);
}

IoResult<UniqueFd> open_folder_at(const UniqueFd& folder, std::string_view name) {
    if (!is_single_name(name)) return unsafe();
    const std::string c_name(name);
    int fd = ::openat(folder.get(), c_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder we may pass through but not list (mode 0711, say) is still a step on the way: a path
    // handle serves every *at call made relative to it.
    if (fd < 0 && errno == EACCES)
        fd = ::openat(folder.get(), c_name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // This may be the path handle, which cannot be listed: for_each_listed reopens "." for reading
    // and meets the same missing permission.
    if (fd >= 0) return UniqueFd(fd);
    // Saved first, because entry_kind_at makes a system call of its own that may change errno.
    const int err = errno;
    // With O_DIRECTORY a link gives ENOTDIR rather than ELOOP; look at the entry to tell which it was.
    if (err == ELOOP || err == ENOTDIR) {
        auto kind = entry_kind_at(folder, name);
        if (kind && *kind == EntryKind::link) return unsafe();
    }
    return os_error(err);
}

// The order matters: the open neither follows a link nor waits, then fstat judges the very file
// that was opened, whatever the name stands for by now, and only a regular file gets O_NONBLOCK
// cleared. The UniqueFd takes the descriptor before the first check, so that an early return does
// not leak it.
IoResult<UniqueFd> open_file_at(const UniqueFd& folder, std::string_view name, FileAccess access) {
    if (!is_single_name(name)) return unsafe();
    const std::string c_name(name);
    const int fd = ::openat(folder.get(), c_name.c_str(), open_flags(access), creation_mode(access));
    if (fd < 0) return classify_open_failure(folder, name, errno);
    UniqueFd file(fd);
    auto info = stat_file(file);
    if (!info) return std::unexpected(std::move(info).error());
    // A folder or a FIFO gets this far with FileAccess::read, since opening either read-only
    // succeeds.
    if (info->kind != EntryKind::regular) return unsafe();
    // F_SETFL replaces the whole set of status flags, so the current ones are read first;
    // otherwise O_APPEND would be lost.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) return os_error(errno);
    return file;
}

IoResult<void> make_folder_at(const UniqueFd& folder, std::string_view name) {
    if (!is_single_name(name)) return unsafe();
    const std::string c_name(name);
    // The umask narrows this mode, to 0755 under 022. An existing entry of any kind gives EEXIST.
    if (::mkdirat(folder.get(), c_name.c_str(), 0777) != 0) return os_error(errno);
    return {};
}

IoResult<EntryKind> entry_kind_at(const UniqueFd& folder, std::string_view name) {
    if (!is_single_name(name)) return unsafe();
    const std::string c_name(name);
    struct stat info {};
    if (::fstatat(folder.get(), c_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only ENOENT proves that the name is free. Other failures leave the question open and
        // must not be taken for `absent`, on which rename_at relies.
        if (errno == ENOENT) return EntryKind::absent;
        return os_error(errno);
    }
    return kind_of(info.st_mode);
}

IoResult<std::optional<std::uint32_t>> regular_file_permissions_at(const UniqueFd& folder,
                                                                   std::string_view name) {
    // The lookup does not follow links, so a link to a regular file gives an empty answer, not the
    // target's bits.
    auto info = entry_info_at(folder, name);
    if (!info) {
        if (info.error().kind == IoKind::not_found) return std::nullopt;
        return std::unexpected(std::move(info).error());
    }
    if (info->kind != EntryKind::regular) return std::nullopt;
    // Drops the set-ID and sticky bits that FileInfo keeps: 04755 becomes 0755.
    return info->permissions & 0777;
}

IoResult<void> rename_at(const UniqueFd& from_folder, std::string_view from_name, const UniqueFd& to_folder,
                         std::string_view to_name, RenameMode mode) {
    if (!is_single_name(from_name) || !is_single_name(to_name)) return unsafe();
    const std::string from(from_name);
    const std::string to(to_name);
    // RENAME_NOREPLACE lets the kernel check the destination and rename in one step; a taken name
    // comes back as EEXIST.
    if (mode == RenameMode::no_replace) {
        if (::renameat2(from_folder.get(), from.c_str(), to_folder.get(), to.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        // EINVAL can also come from moving a folder into its own subtree; with a free destination
        // name the plain rename below then reports it again.
        const int err = errno;
        // Some file systems do not know the flag; fall back to a look followed by a plain rename.
        if (err != EINVAL && err != ENOSYS) return os_error(err);
        auto kind = entry_kind_at(to_folder, to_name);
        if (!kind) return std::unexpected(std::move(kind).error());
        if (*kind != EntryKind::absent) return os_error(EEXIST);
    }
    if (::renameat(from_folder.get(), from.c_str(), to_folder.get(), to.c_str()) != 0) return os_error(errno);
    return {};
}

IoResult<void> remove_file_at(const UniqueFd& folder, std::string_view name) {
    if (!is_single_name(name)) return unsafe();
    const std::string c_name(name);
    // Without AT_REMOVEDIR unlinkat refuses a folder; with it, in remove_folder_at, it refuses
    // everything but an empty folder.
    if (::unlinkat(folder.get(), c_name.c_str(), 0) != 0) return os_error(errno);
    return {};
}

IoResult<FileInfo> entry_info_at(const UniqueFd& folder, std::string_view name) {
    if (!is_single_name(name)) return unsafe();
    const std::string c_name(name);
    struct stat status {};
    if (::fstatat(folder.get(), c_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return os_error(errno);
    return info_of(status);
}

IoResult<void> remove_folder_at(const UniqueFd& folder, std::string_view name) {
    if (!is_single_name(name)) return unsafe();
    const std::string c_name(name);
    if (::unlinkat(folder.get(), c_name.c_str(), AT_REMOVEDIR) != 0) return os_error(errno);
    return {};
}

// Examines the open file itself, so a rename or removal of its name since the open does not
// matter.
IoResult<FileInfo> stat_file(const UniqueFd& file) {
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return os_error(errno);
    return info_of(status);
}

IoResult<void> set_file_mode(const UniqueFd& file, std::uint32_t mode) {
    // Unlike a creation mode, these bits are not narrowed by the umask. A mode of 04755 is set as
    // 0755.
    if (::fchmod(file.get(), static_cast<mode_t>(mode & 0777)) != 0) return os_error(errno);
    return {};
}

IoResult<void> truncate_file(const UniqueFd& file, std::uint64_t size) {
    // off_t is signed, so a larger size would turn negative in the cast; it is refused before the
    // call.
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return os_error(EFBIG);
    while (::ftruncate(file.get(), static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) return os_error(errno);
    }
    return {};
}

IoResult<void> sync_file(const UniqueFd& file) {
    // fsync does not necessarily cover the file's entry in its folder; a new or renamed file needs
    // its folder synced too.
    while (::fsync(file.get()) != 0) {
        if (errno != EINTR) return os_error(errno);
    }
    return {};
}

IoResult<void> close_file(UniqueFd file) {
    // Taken out of the UniqueFd before the close, so that its destructor cannot close the same
    // number again after another thread has been given it. An empty handle counts as success.
    const int fd = file.release();
    if (fd < 0) return {};
    // On Linux the descriptor is gone even when close reports EINTR; never close it twice.
    if (::close(fd) != 0 && errno != EINTR) return os_error(errno);
    return {};
}

IoResult<void> write_all(const UniqueFd& file, std::string_view bytes) {
    // A short write moves the view on: when 4 of 10 bytes are accepted, the next call offers the
    // last 6. Empty input succeeds without a call. After a failure the bytes already accepted stay
    // written.
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (written == 0)
            return std::unexpected(IoError::custom(IoKind::write_zero, "failed to write whole buffer"));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// May return fewer bytes than the buffer holds before the end is reached, so a caller that wants
// everything must loop until 0, as copy_stream does. An empty buffer also gives 0, so it cannot be
// used to detect the end.
IoResult<std::size_t> read_some(const UniqueFd& file, std::span<char> buffer) {
    while (true) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return os_error(errno);
    }
}

IoResult<std::size_t> read_at(const UniqueFd& file, std::span<char> buffer, std::uint64_t offset) {
    // pread takes a signed offset; a value beyond its range is refused here instead of turning
    // negative in the cast.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return os_error(EINVAL);
    while (true) {
        const ssize_t got = ::pread(file.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return os_error(errno);
    }
}

// The position belongs to the open file, so descriptors made by duplicate_descriptor move with it.
// A pipe has none and fails.
IoResult<void> seek_file(const UniqueFd& file, std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return os_error(EINVAL);
    if (::lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return os_error(errno);
    return {};
}

// Offset 0 with length 0 covers the whole file, whatever its size.
void advise_sequential_read(const UniqueFd& file) {
    (void)::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

IoResult<UniqueFd> duplicate_descriptor(int descriptor) {
    // The 0 is the lowest number the copy may get. Only the copy is owned by the result;
    // `descriptor` stays with the caller.
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return os_error(errno);
    return UniqueFd(copy);
}

// Moves the positions of both files. When reads fill the buffer, 600 KiB arrive as 256, 256 and 88
// KiB, and the next read gives 0 and ends the loop. After a failure the count is not reported, and
// what was copied stays in `to`.
IoResult<std::uint64_t> copy_stream(const UniqueFd& from, const UniqueFd& to) {
    std::vector<char> buffer(kCopyChunk);
    std::uint64_t total = 0;
    while (true) {
        auto got = read_some(from, buffer);
        if (!got) return std::unexpected(std::move(got).error());
        if (*got == 0) return total;
        auto written = write_all(to, std::string_view(buffer.data(), *got));
        if (!written) return std::unexpected(std::move(written).error());
        total += *got;
    }
}

namespace {

// Calls `visit` with every entry of an opened folder but "." and "..", through a listing of its own
// so that the caller's handle keeps its position and flags.
template <class Visit>
IoResult<void> for_each_listed(const UniqueFd& folder, Visit visit) {
    // Opening "." creates a new open file with its own position; a duplicated descriptor would
    // share the caller's.
    const int listing_fd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return os_error(errno);
    DIR* listing = ::fdopendir(listing_fd);
    // A failed fdopendir leaves the descriptor with us to close. After a success the DIR owns it,
    // and closedir closes it.
    if (listing == nullptr) {
        const int err = errno;
        ::close(listing_fd);
        return os_error(err);
    }
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared before each call, since `visit` may have changed it.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        // The entry may be overwritten by the next readdir, so `visit` must copy whatever it
        // keeps.
        if (name != "." && name != "..") visit(*entry);
        errno = 0;
    }
    // Saved before closedir can change it. Entries visited before a failure have already been
    // passed on; the callers here drop them.
    const int err = errno;
    ::closedir(listing);
    if (err != 0) return os_error(err);
    return {};
}

}  // namespace

IoResult<std::vector<std::string>> list_folder_names(const UniqueFd& folder) {
    std::vector<std::string> names;
    auto listed = for_each_listed(folder, [&](const dirent& entry) { names.emplace_back(entry.d_name); });
    if (!listed) return std::unexpected(std::move(listed).error());
    return names;
}

// Lists the names first, then looks each one up. One failing lookup ends the call with its error
// and no entries.
IoResult<std::vector<FolderEntry>> list_folder_entries(const UniqueFd& folder) {
    auto names = list_folder_names(folder);
    if (!names) return std::unexpected(std::move(names).error());
    std::vector<FolderEntry> entries;
    entries.reserve(names->size());
    for (std::string& name : *names) {
        auto info = entry_info_at(folder, name);
        if (!info) return std::unexpected(std::move(info).error());
        // The name may be moved only now, after entry_info_at has used it.
        entries.push_back(FolderEntry{std::move(name), *info});
    }
    return entries;
}

// The first pass only copies names and type bytes. Lookups wait for the second pass, where a
// failure can be returned; for_each_listed ignores what its callback returns.
IoResult<std::vector<ListedEntry>> list_folder_kinds(const UniqueFd& folder) {
    std::vector<std::pair<std::string, unsigned char>> listed;
    auto done = for_each_listed(
        folder, [&](const dirent& entry) { listed.emplace_back(entry.d_name, entry.d_type); });
    if (!done) return std::unexpected(std::move(done).error());
    std::vector<ListedEntry> entries;
    entries.reserve(listed.size());
    for (auto& [name, type] : listed) {
        // Known types without a branch below, such as FIFOs and sockets, stay `other` without a
        // lookup.
        EntryKind kind = EntryKind::other;
        if (type == DT_LNK) {
            kind = EntryKind::link;
        } else if (type == DT_DIR) {
            kind = EntryKind::folder;
        } else if (type == DT_REG) {
            kind = EntryKind::regular;
        } else if (type == DT_UNKNOWN) {
            // Some file systems leave the kind out of the listing.
            auto examined = entry_kind_at(folder, name);
            if (!examined) return std::unexpected(std::move(examined).error());
            if (*examined == EntryKind::absent) continue;  // removed since the listing
            kind = *examined;
        }
        entries.push_back(ListedEntry{std::move(name), kind});
    }
    return entries;
}

// `follow` concerns the final name only; links in the folders before it are followed either way.
// For a dangling link stat fails, while lstat describes the link.
IoResult<FileInfo> path_info(const std::filesystem::path& path, FollowLinks follow) {
    struct stat status {};
    const int rc =
        follow == FollowLinks::yes ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    if (rc != 0) return os_error(errno);
    return info_of(status);
}

IoResult<UniqueFd> open_folder_path(const std::filesystem::path& path, FollowLinks follow) {
    const int no_follow = follow == FollowLinks::no ? O_NOFOLLOW : 0;
    // There is no path-handle fallback as in open_folder_at, because callers want to list the
    // folder: one that may not be read fails here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow);
    if (fd >= 0) return UniqueFd(fd);
    const int err = errno;
    // As in open_folder_at, a link gives ENOTDIR or ELOOP; look at the entry to tell it.
    if (follow == FollowLinks::no && (err == ELOOP || err == ENOTDIR)) {
        struct stat status {};
        // The open has already failed, so this look only chooses the error. If it fails, or finds
        // something other than a link, the saved error is returned.
        if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return unsafe();
    }
    return os_error(err);
}

}  // namespace pellix::platform

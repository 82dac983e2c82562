/*
 * Picks temporary names and deletes, renames and opens files for the loader code. The three
 * operations that touch the disk first pass their path to check_safe_path, then act on the folder
 * and name it hands back. A caller writes a new copy under the name from part_path, renames it
 * over the target, and deletes the part if a step fails.
 */
#include "game/loaders/loader_files.h"

#include <cerrno>

#include "core/paths.h"
#include "core/uuid.h"
#include "platform/fs.h"

namespace pellix::game::loaders {

using platform::EntryKind;
using platform::IoError;

// Staying in the target's folder keeps the later rename on one filesystem, and the fresh UUID
// keeps two writers of one target apart. For `a/forge.jar` the result is `a/forge.<uuid>.part`.
std::filesystem::path part_path(const std::filesystem::path& target) {
    std::filesystem::path part = target;
    part.replace_extension(core::new_uuid_v4() + ".part");
    return part;
}

platform::IoResult<void> remove_file_checked(const std::filesystem::path& path) {
    const core::CheckedPath checked = PELLIX_TRY(core::check_safe_path(path, false));
    return platform::remove_file_at(checked.folder, checked.name);
}

core::Result<void> rename_file_checked(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Inside the lambda each failed step returns an IoError, so the conversion to a backend error
    // happens once, at the end.
    auto rename = [&]() -> platform::IoResult<void> {
        const core::CheckedPath source = PELLIX_TRY(core::check_safe_path(from, false));
        const core::CheckedPath destination = PELLIX_TRY(core::check_safe_path(to, false));
        const EntryKind source_kind = PELLIX_TRY(platform::entry_kind_at(source.folder, source.name));
        if (source_kind == EntryKind::absent) return std::unexpected(IoError::from_errno(ENOENT));
        if (source_kind == EntryKind::link) return std::unexpected(IoError::unsafe_path());
        // An absent destination passes, so the same call serves a first write and a replacement.
        const EntryKind destination_kind =
            PELLIX_TRY(platform::entry_kind_at(destination.folder, destination.name));
        if (destination_kind == EntryKind::link) return std::unexpected(IoError::unsafe_path());
        return platform::rename_at(source.folder, source.name, destination.folder, destination.name,
                                   platform::RenameMode::replace);
    };
    return core::from_io(rename());
}

platform::IoResult<platform::UniqueFd> open_log_file_checked(const std::filesystem::path& path) {
    const core::CheckedPath checked = PELLIX_TRY(core::check_safe_path(path, true));
    // The open never waits on a FIFO in the log's place, and refuses anything but a regular file.
    platform::UniqueFd file =
        PELLIX_TRY(platform::open_file_at(checked.folder, checked.name, platform::FileAccess::append));
    // Writing through a second hard link would change a file outside the instance.
    const platform::FileInfo info = PELLIX_TRY(platform::stat_file(file));
    if (info.links != 1) return std::unexpected(IoError::unsafe_path());
    return file;
}

}  // namespace pellix::game::loaders

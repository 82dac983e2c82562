/*
 * Both functions open the parent through check_safe_path, then act on the last name inside that
 * opened folder instead of resolving the full path again.
 */
#include "modpacks/work_folders.h"

#include "core/paths.h"
#include "core/recovery.h"
#include "platform/fs.h"

namespace pellix::modpacks {

platform::IoResult<void> make_dir_checked(const std::filesystem::path& folder) {
    const core::CheckedPath place = PELLIX_TRY(core::check_safe_path(folder, false));
    return platform::make_folder_at(place.folder, place.name);
}

platform::IoResult<void> remove_work_folder(const std::filesystem::path& folder) {
    const core::CheckedPath place = PELLIX_TRY(core::check_safe_path(folder, false));
    const auto kind = PELLIX_TRY(platform::entry_kind_at(place.folder, place.name));
    if (kind == platform::EntryKind::absent) return std::unexpected(platform::IoError::from_errno(ENOENT));
    // Anything else at the name, such as a plain file, is refused before remove_tree_at can touch
    // it.
    if (kind != platform::EntryKind::folder) return std::unexpected(platform::IoError::unsafe_path());
    return core::remove_tree_at(place.folder, place.name);
}

}  // namespace pellix::modpacks

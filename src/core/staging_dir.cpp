/*
 * Deletes a folder tree by its checked location and name, and ties that deletion to the lifetime
 * of a guard object.
 */
#include "core/staging_dir.h"

#include <cerrno>

#include "core/paths.h"
#include "core/recovery.h"
#include "core/staging_dir_testing.h"
#include "platform/fs.h"

namespace pellix::core {

platform::IoResult<void> remove_dir_safe(const std::filesystem::path& folder) {
    const CheckedPath checked = PELLIX_TRY(check_safe_path(folder, false));
    const auto kind = PELLIX_TRY(platform::entry_kind_at(checked.folder, checked.name));
    if (kind == platform::EntryKind::absent) return std::unexpected(platform::IoError::from_errno(ENOENT));
    if (kind != platform::EntryKind::folder) return std::unexpected(platform::IoError::unsafe_path());
    if (const auto hook = staging_dir_testing::removal_hook.get()) hook(folder);
    return remove_tree_at(checked.folder, checked.name);
}

StagingDir::~StagingDir() {
    if (!folder_.empty()) (void)remove_dir_safe(folder_);
}

// A moved-from path is valid but unspecified, so it is cleared explicitly; otherwise the source's
// destructor could remove the folder the new guard owns.
StagingDir::StagingDir(StagingDir&& other) noexcept : folder_(std::move(other.folder_)) {
    other.folder_.clear();
}

}  // namespace pellix::core

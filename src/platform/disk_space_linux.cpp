/*
 * Reads a volume's free bytes from an open folder through fstatvfs, unless a test hook is set,
 * whose answer is then returned unchanged.
 */
#include <sys/statvfs.h>

#include <cerrno>

#include "platform/disk_space.h"

namespace pellix::platform {

IoResult<std::uint64_t> free_space(const UniqueFd& folder) {
    if (const auto hook = disk_space_testing::free_space_hook.get()) return hook(folder);
    struct statvfs info {};
    if (::fstatvfs(folder.get(), &info) != 0) return std::unexpected(IoError::from_errno(errno));
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

}  // namespace pellix::platform

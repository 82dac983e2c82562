/*
 * Computes a volume's free bytes from statvfs by path, retrying interrupted calls and capping the
 * product instead of letting it wrap.
 */
#include "platform/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace pellix::platform {

IoResult<std::uint64_t> free_space(const std::filesystem::path& path) {
    struct statvfs info {};
    while (::statvfs(path.c_str(), &info) != 0) {
        if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
    }
    const auto blocks = static_cast<std::uint64_t>(info.f_bavail);
    const auto block_size = static_cast<std::uint64_t>(info.f_frsize != 0 ? info.f_frsize : info.f_bsize);
    // Dividing first tests for overflow without causing it: with 4096-byte blocks the limit is
    // 2^52 - 1, so 2^52 blocks give the maximum.
    if (block_size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block_size)
        return std::numeric_limits<std::uint64_t>::max();
    return blocks * block_size;
}

}  // namespace pellix::platform

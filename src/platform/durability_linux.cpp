/*
 * Wraps syncfs, which waits and reports failures, and sync_file_range, which only starts the
 * writing and whose result is dropped.
 */
#include "platform/durability.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pellix::platform {

IoResult<void> sync_filesystem(const UniqueFd& any_file) {
    while (::syncfs(any_file.get()) != 0) {
        if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
    }
    return {};
}

void start_writeback(const UniqueFd& file, std::uint64_t offset, std::uint64_t length) {
    // sync_file_range takes a length of 0 as "up to the end of the file", so an empty range must
    // stop here.
    if (length == 0) return;
    (void)::sync_file_range(file.get(), static_cast<off64_t>(offset), static_cast<off64_t>(length),
                            SYNC_FILE_RANGE_WRITE);
}

}  // namespace pellix::platform

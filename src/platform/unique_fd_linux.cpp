/*
 * Closes the descriptor held so far, if any, before storing the new one.
 */
#include <unistd.h>

#include "platform/unique_fd.h"

namespace pellix::platform {

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace pellix::platform

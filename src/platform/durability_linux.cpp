#include "platform/durability.h"

#include <unistd.h>

#include <cerrno>

namespace pellix::platform {

IoResult<void> sync_filesystem(const UniqueFd& any_file) {
    while (::syncfs(any_file.get()) != 0) {
        if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
    }
    return {};
}

}  // namespace pellix::platform

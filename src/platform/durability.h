#pragma once

#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace pellix::platform {

// Forces every written byte of the file system that holds `any_file` (an open file or folder on it)
// to the disk: one flush for many files written before it.
IoResult<void> sync_filesystem(const UniqueFd& any_file);

}  // namespace pellix::platform

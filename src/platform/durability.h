#pragma once

#include <cstdint>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace pellix::platform {

// Forces every written byte of the file system that holds `any_file` (an open file or folder on it)
// to the disk: one flush for many files written before it.
IoResult<void> sync_filesystem(const UniqueFd& any_file);

// Starts writing `length` bytes of `file` from `offset` on to the disk and returns without waiting
// for them, so that a later flush finds less left to write. A hint only: it makes nothing durable,
// and a file system that does not take it loses nothing.
void start_writeback(const UniqueFd& file, std::uint64_t offset, std::uint64_t length);

}  // namespace pellix::platform

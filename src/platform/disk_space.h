#pragma once

#include <cstdint>

#include "platform/io_error.h"
#include "platform/test_hook.h"
#include "platform/unique_fd.h"

namespace pellix::platform {

// The bytes an unprivileged writer may still use on the volume that holds `folder`.
IoResult<std::uint64_t> free_space(const UniqueFd& folder);

}  // namespace pellix::platform

// A seam for tests only: replaces the free-space reading, so that a test can pretend a full or a
// failing volume without filling a disk.
namespace pellix::platform::disk_space_testing {

using FreeSpaceHook = IoResult<std::uint64_t> (*)(const UniqueFd& folder);

inline constinit TestHook<FreeSpaceHook> free_space_hook;
// Installs the hook for the whole process; nullptr restores the real reading.
inline void set_free_space_hook(FreeSpaceHook hook) {
    free_space_hook.set(hook);
}

}  // namespace pellix::platform::disk_space_testing

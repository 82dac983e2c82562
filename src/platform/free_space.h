#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/io_error.h"

namespace pellix::platform {

// The bytes an unprivileged process may still write on the volume that holds `path` (a file or a
// folder that exists).
IoResult<std::uint64_t> free_space(const std::filesystem::path& path);

}  // namespace pellix::platform

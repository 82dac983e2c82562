#pragma once

#include <cstdint>
#include <optional>

namespace pellix::platform {

// The machine's total physical memory in bytes, asked of the system on every call; empty when the
// system does not say.
std::optional<std::uint64_t> total_physical_memory();

}  // namespace pellix::platform

/*
 * Multiplies the kernel's count of memory units by the unit size, taking a unit size of zero as
 * one byte.
 */
#include <sys/sysinfo.h>

#include "platform/memory.h"

namespace pellix::platform {

std::optional<std::uint64_t> total_physical_memory() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0 || info.totalram == 0) return std::nullopt;
    const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    return static_cast<std::uint64_t>(info.totalram) * unit;
}

}  // namespace pellix::platform

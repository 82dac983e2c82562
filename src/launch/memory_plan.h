#pragma once

#include <cstdint>
#include <optional>

#include "core/error.h"
#include "core/instance.h"
#include "core/settings.h"

// How much heap the game's Java process gets.
namespace pellix::launch {

struct MemoryPlan {
    std::uint32_t min_heap_mb = 0;
    std::uint32_t max_heap_mb = 0;
    // The maximum differs from the one asked for (raised to the floor or lowered to what the machine has).
    bool adjusted = false;

    bool operator==(const MemoryPlan&) const = default;
};

inline constexpr std::uint64_t kMaxHeapLimitMb = 1'048'576;

// The heap sizes for this instance: the instance's memory overrides over the settings (an instance
// maximum without an instance mode means manual), "auto" sizing from the machine's memory (4096 MiB
// for plain vanilla, else 8192, never more than half the memory or all of it but 512 MiB), a floor of
// 256 MiB for the maximum and of 128 MiB for the minimum, which also stays 128 below the maximum.
// `physical_mb` is read only when `physical_known`.
MemoryPlan effective_memory(const core::Settings& settings, const core::Instance& instance,
                            bool physical_known, std::uint64_t physical_mb);

// Refuses a plan that cannot run: a maximum above 1 TiB, a minimum below 128 MiB, a maximum not above
// the minimum, or more than the machine has (`physical_mb`, when known). Code "memory".
core::Result<void> check_memory_plan(const MemoryPlan& plan, std::optional<std::uint64_t> physical_mb);

// The machine's total physical memory in MiB, empty when the system does not say.
std::optional<std::uint64_t> physical_memory_mb();

}  // namespace pellix::launch

#include "launch/memory_plan.h"

#include <algorithm>
#include <limits>

#include "platform/memory.h"

namespace pellix::launch {
namespace {

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// What the machine can give the heap: all of it but 512 MiB, never below 256.
std::uint64_t physical_limit(std::uint64_t physical_mb) {
    const std::uint64_t limit = std::min(saturating_sub(physical_mb, 512), kU32Max);
    return limit < 257 ? 256 : limit;
}

}  // namespace

MemoryPlan effective_memory(const core::Settings& settings, const core::Instance& instance,
                            bool physical_known, std::uint64_t physical_mb) {
    const core::Overrides& overrides = instance.overrides;
    std::string_view mode;
    std::uint64_t requested = 0;
    if (overrides.memory_mode) {
        mode = *overrides.memory_mode;
        requested = overrides.max_memory.value_or(settings.max_memory);
    } else if (overrides.max_memory) {
        mode = "manual";
        requested = *overrides.max_memory;
    } else {
        mode = settings.memory_mode;
        requested = settings.max_memory;
    }

    if (mode == "auto") {
        const std::uint64_t physical = physical_known ? physical_mb : 8192;
        const std::uint64_t target =
            instance.loader == "vanilla" && instance.provider == "vanilla" ? 4096 : 8192;
        requested = std::min({target, physical / 2, std::min(saturating_sub(physical, 512), kU32Max)});
        if (requested < 257) requested = 256;
    }

    std::uint64_t max_heap = requested;
    if (requested < 256) {
        max_heap = 256;
    } else if (physical_known) {
        max_heap = std::min(requested, physical_limit(physical_mb));
    }

    std::uint64_t min_heap = overrides.min_memory.value_or(settings.min_memory);
    if (min_heap < 128) {
        min_heap = 128;
    } else {
        min_heap = std::min(min_heap, std::max<std::uint64_t>(saturating_sub(max_heap, 128), 128));
    }

    // Every value above is at most the 32-bit maximum: requests are 32-bit and limits are capped.
    return MemoryPlan{static_cast<std::uint32_t>(min_heap), static_cast<std::uint32_t>(max_heap),
                      max_heap != requested};
}

core::Result<void> check_memory_plan(const MemoryPlan& plan, std::optional<std::uint64_t> physical_mb) {
    const bool fits = !physical_mb || *physical_mb >= plan.max_heap_mb;
    if (plan.max_heap_mb > kMaxHeapLimitMb || plan.min_heap_mb < 128 ||
        plan.max_heap_mb <= plan.min_heap_mb || !fits)
        return std::unexpected(core::BackendError(
            "memory", "RAM allocation must be positive, ordered and fit within physical memory"));
    return {};
}

std::optional<std::uint64_t> physical_memory_mb() {
    const auto bytes = platform::total_physical_memory();
    if (!bytes) return std::nullopt;
    return *bytes >> 20;
}

}  // namespace pellix::launch

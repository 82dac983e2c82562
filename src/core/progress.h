#pragma once

#include <atomic>
#include <cstdint>

namespace pellix::core {

// The five counters of one long operation. The work writes them from any thread while it runs (the
// download engine adds each received chunk to `downloaded` and `transferred`, a file served from the
// cache to `downloaded` only, takes a failed attempt's bytes back out of `downloaded` and adds one to
// `completed` per finished file); other callers store whole values before they report progress.
// Only the progress report reads them.
struct ProgressCounters {
    std::atomic<std::uint64_t> downloaded{0};   // bytes received so far
    std::atomic<std::uint64_t> bytes_total{0};  // bytes expected in all
    std::atomic<std::uint64_t> completed{0};    // items (files, steps) done
    std::atomic<std::uint64_t> total{0};        // items expected in all
    std::atomic<std::uint64_t> transferred{0};  // bytes moved since the start; the dividend of the speed
};

}  // namespace pellix::core

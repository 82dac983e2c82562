#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/runtime.h"

namespace pellix::core {

// The counters a long operation's progress report reads. The work adds to them from any thread
// while the operation runs; only the report reads them.
struct ProgressCounters {
    std::atomic<std::uint64_t> downloaded{0};   // bytes received so far
    std::atomic<std::uint64_t> bytes_total{0};  // bytes expected in all, 0 when unknown
    std::atomic<std::uint64_t> completed{0};    // items done
    std::atomic<std::uint64_t> total{0};        // items expected in all
    std::atomic<std::uint64_t> transferred{0};  // bytes moved since the operation started (speed)
};

// One progress report: the stage, the status ("running" or "success") and the current file name.
using ProgressReport =
    std::function<void(std::string_view stage, std::string_view status, std::string_view current_file)>;

// What long work receives of the operation it runs for: the shared cancel flag, the counters and
// where reports go. The operation context hands out one of these; tests build their own.
struct OperationProgress {
    CancelFlag cancel;
    std::shared_ptr<ProgressCounters> counters = std::make_shared<ProgressCounters>();
    ProgressReport report;  // may be empty

    void emit(std::string_view stage, std::string_view status, std::string_view current_file) const {
        if (report) report(stage, status, current_file);
    }
};

}  // namespace pellix::core

#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/progress.h"
#include "core/runtime.h"

namespace pellix::core {

class OperationContext;

// One progress report: the stage, the status ("running" or "success") and the current file name.
using ProgressReport =
    std::function<void(std::string_view stage, std::string_view status, std::string_view current_file)>;

// What long work such as the download engine receives of the operation it runs for: the shared
// cancel flag, the counters and where reports go. progress_of() makes one from an operation's
// context; tests may build their own.
struct OperationProgress {
    CancelFlag cancel;
    std::shared_ptr<ProgressCounters> counters = std::make_shared<ProgressCounters>();
    ProgressReport report;  // may be empty

    void emit(std::string_view stage, std::string_view status, std::string_view current_file) const {
        if (report) report(stage, status, current_file);
    }
};

// The context's cancel flag and counters, with reports going to emit_progress on the context.
// The result keeps the context alive.
OperationProgress progress_of(const std::shared_ptr<OperationContext>& context);

}  // namespace pellix::core

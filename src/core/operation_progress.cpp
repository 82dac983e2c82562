/*
 * Wraps a context as the cancel flag, counters and report callback that long work receives.
 */
#include "core/operation_progress.h"

#include "core/operation_context.h"
#include "core/tasks.h"

namespace pellix::core {

OperationProgress progress_of(const std::shared_ptr<OperationContext>& context) {
    OperationProgress progress;
    progress.cancel = context->cancel_flag;
    // This pointer shares ownership of the whole context while pointing at its counters base, so
    // no second set exists.
    progress.counters =
        std::shared_ptr<ProgressCounters>(context, static_cast<ProgressCounters*>(context.get()));
    progress.report = [context](std::string_view stage, std::string_view status, std::string_view file) {
        emit_progress(*context, stage, status, file);
    };
    return progress;
}

}  // namespace pellix::core

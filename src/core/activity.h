#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/operation_context.h"

namespace pellix::core {

class Backend;

// Ends the context's task exactly once. The first call that finds the task unfinished sets its status
// ("completed" on success, "cancelled" for an error of code "cancelled", else "failed"), records the
// error, adds a feed entry (unless the code is "process_exit", or a quiet success), wakes the activity
// watchers, writes "[task][<id>][<stage>] <Status>" to standard error and, with an application handle,
// sends "activity-task" and then "instances-changed". Every later call, a missing task and a context
// without backend change nothing. Never fails.
void finish_task(OperationContext& context, const std::optional<BackendError>& error);

template <class T>
void finish_task(OperationContext& context, const Result<T>& outcome) {
    finish_task(context, outcome ? std::nullopt : std::optional<BackendError>(outcome.error()));
}

// Run when the last reference to a context goes: a task still unfinished ends with "The operation
// ended before completion", code "cancelled" when the cancel flag is set, else "task_interrupted".
void finish_task_on_drop(OperationContext& context);

// Appends an entry to the activity feed (new id, the time now), prunes the feed (no "ready" entries,
// nothing older than 30 days, at most 300) and saves settings.json. A failed save is returned; the
// entry stays in memory and goes out with the next save.
Result<void> push_activity(Backend& backend, std::string_view kind, std::string_view message,
                           std::optional<std::string> instance_id);

// Empties the activity feed and saves settings.json.
Result<void> clear_activity(Backend& backend);

}  // namespace pellix::core

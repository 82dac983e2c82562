#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/events.h"
#include "core/progress.h"
#include "core/runtime.h"

namespace pellix::core {

class Backend;

// The handle one long operation carries through all its steps: the task that shows it, the shared
// cancel flag, the progress counters the work updates, and the throttle of its progress reports.
// Shared by std::shared_ptr between the body and every routine it hands the context to; when the last
// holder lets go of a context whose task is still unfinished, the task is ended as "task_interrupted"
// (or "cancelled" when the flag is set), so no task stays running forever.
class OperationContext : public ProgressCounters {
  public:
    // `app`: where the window's events go (normally &backend->events); null for work that runs
    // without the window, whose progress then goes to standard error. `backend` is present exactly
    // when a task was registered for `task_id` (start_task makes such contexts). A context without
    // backend (a cancellable catalogue query, say) carries the request id as `task_id` and takes its
    // time from `clock`.
    OperationContext(EventSink* app, std::string task_id, CancelFlag cancel_flag,
                     std::shared_ptr<Backend> backend, const Clock& clock);
    // Ends a still unfinished task (finish_task_on_drop), then frees the fields.
    ~OperationContext();
    OperationContext(const OperationContext&) = delete;
    OperationContext& operator=(const OperationContext&) = delete;

    EventSink* const app;
    const std::string task_id;
    const Clock& clock;
    const Clock::time_point started;
    const CancelFlag cancel_flag;
    const std::shared_ptr<Backend> backend;
    // When set, a successful finish adds no activity-feed entry (the content commands record their
    // changes in the content history instead).
    std::atomic<bool> quiet_success{false};

  private:
    friend struct ProgressThrottle;

    // The stage and time of the last progress report that passed the throttle.
    std::mutex last_emit_mutex_;
    std::string last_emit_stage_;
    Clock::time_point last_emit_at_;
    // The stage and progress fifth of the last line written to standard error.
    std::mutex log_state_mutex_;
    std::string log_stage_;
    std::optional<int> log_bucket_;
};

// A context without a task, for cancellable requests that report progress but are not shown as tasks.
std::shared_ptr<OperationContext> make_untracked_context(std::string request_id, CancelFlag cancel_flag,
                                                         EventSink* app, const Clock& clock = steady_clock());

}  // namespace pellix::core

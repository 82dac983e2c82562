/*
 * Sets up an operation's context and, when it is destroyed, hands it to the task clean-up.
 */
#include "core/operation_context.h"

#include <utility>

#include "core/activity.h"

namespace pellix::core {

// last_emit_at_ copies started, which is declared earlier and so already holds its value;
// reordering the fields would break that.
OperationContext::OperationContext(EventSink* app_sink, std::string id, CancelFlag flag,
                                   std::shared_ptr<Backend> owner, const Clock& time_source)
    : app(app_sink),
      task_id(std::move(id)),
      clock(time_source),
      started(time_source.now()),
      cancel_flag(std::move(flag)),
      backend(std::move(owner)),
      last_emit_at_(started) {}

OperationContext::~OperationContext() {
    finish_task_on_drop(*this);
}

std::shared_ptr<OperationContext> make_untracked_context(std::string request_id, CancelFlag cancel_flag,
                                                         EventSink* app, const Clock& clock) {
    // The null backend marks the context as having no registered task.
    return std::make_shared<OperationContext>(app, std::move(request_id), std::move(cancel_flag), nullptr,
                                              clock);
}

}  // namespace pellix::core

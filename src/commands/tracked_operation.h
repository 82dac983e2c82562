#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_services.h"
#include "core/activity.h"
#include "core/busy.h"
#include "core/error.h"
#include "core/operation_context.h"

// The skeleton shared by the long commands that work on one instance and show a task: busy marks,
// then the task, then the work, then the task's end, then the marks' release.
namespace pellix::commands {

// The busy marks of one operation: an optional named key ("create-instance", ...) and the instance
// id. Dropping them releases the instance id first, then the named key.
struct BusyMarks {
    std::optional<core::InstanceBusyGuard> named;
    core::InstanceBusyGuard instance;

    // The flag the task and its context share.
    const core::CancelFlag& cancel_flag() const { return instance.cancel_flag(); }
    void release();
};

// Takes `named_key` (when given) and then `instance_id`. A refusal of the second releases the first.
core::Result<BusyMarks> mark_operation_busy(const std::shared_ptr<core::Backend>& backend,
                                            std::optional<std::string_view> named_key,
                                            std::string_view instance_id);

// The task of an instance operation: operation id and instance id are both `instance_id`, and the
// context shares the instance mark's cancel flag. `task_id` absent: a new UUID.
core::Result<std::shared_ptr<core::OperationContext>> start_instance_task(
    CommandServices& services, const BusyMarks& marks, std::string_view instance_id, std::string_view kind,
    std::string_view title, const std::optional<std::string>& task_id);

// Ends the task with the outcome, then releases the marks, so the interface sees the final task
// while the instance still counts as busy.
template <class T>
T finish_operation(core::OperationContext& context, BusyMarks& marks, T outcome) {
    core::finish_task(context, outcome);
    marks.release();
    return outcome;
}

}  // namespace pellix::commands

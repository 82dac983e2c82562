/*
 * Takes the busy marks of an instance operation and starts the task that goes with them. The marks
 * come first because the task is given the cancel flag of the instance mark.
 */
#include "commands/tracked_operation.h"

#include <utility>

#include "core/tasks.h"

namespace pellix::commands {

void BusyMarks::release() {
    // Releases in the reverse of the order mark_operation_busy takes them, so the named key is
    // held until the instance is free.
    core::release_instance_busy(instance);
    if (named) core::release_instance_busy(*named);
}

core::Result<BusyMarks> mark_operation_busy(const std::shared_ptr<core::Backend>& backend,
                                            std::optional<std::string_view> named_key,
                                            std::string_view instance_id) {
    std::optional<core::InstanceBusyGuard> named;
    if (named_key) named.emplace(PELLIX_TRY(core::mark_instance_busy(backend, *named_key)));
    // A refusal here drops `named`, which frees the named key again.
    core::InstanceBusyGuard instance = PELLIX_TRY(core::mark_instance_busy(backend, instance_id));
    return BusyMarks{std::move(named), std::move(instance)};
}

core::Result<std::shared_ptr<core::OperationContext>> start_instance_task(
    CommandServices& services, const BusyMarks& marks, std::string_view instance_id, std::string_view kind,
    std::string_view title, const std::optional<std::string>& task_id) {
    // This view points into the caller's task_id, so it must not be used after that string is
    // gone.
    std::optional<std::string_view> wanted;
    if (task_id) wanted = *task_id;
    return core::start_task(services.backend, instance_id, kind, title, instance_id, services.app(),
                            marks.cancel_flag(), wanted);
}

}  // namespace pellix::commands

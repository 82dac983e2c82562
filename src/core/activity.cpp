/*
 * Ends tasks and keeps the activity feed. finish_task settles the registry entry under the tasks
 * lock, then works from a copy to write the feed, wake watchers and emit events;
 * finish_task_on_drop goes through it with an error of its own. The feed lives in the persisted
 * store, so push_activity and clear_activity change it under the state lock and save once that
 * lock is released.
 */
#include "core/activity.h"

#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "core/backend.h"
#include "core/store.h"
#include "core/tasks.h"
#include "core/uuid.h"
#include "core/wall_clock.h"

namespace pellix::core {

namespace {

std::string_view success_activity_kind(TaskKind kind) {
    switch (kind) {
        case TaskKind::download:
            return "download_completed";
        case TaskKind::install:
            return "instance_installed";
        case TaskKind::update:
            return "content_updated";
        case TaskKind::repair:
            return "repair_completed";
        case TaskKind::launch:
            return "game_launched";
    }
    // Reached only by a value outside the enumerators, which C++ lets an enum hold.
    return "instance_installed";
}

TaskStatus final_status(const std::optional<BackendError>& error) {
    if (!error) return TaskStatus::completed;
    return error->code == core::codes::kCancelled ? TaskStatus::cancelled : TaskStatus::failed;
}

}  // namespace

void finish_task(OperationContext& context, const std::optional<BackendError>& error) {
    if (!context.backend) return;
    Backend& backend = *context.backend;
    const TaskStatus status = final_status(error);
    // Carries the task out of the lock: push_activity takes the state lock, which must never be
    // held together with the tasks lock.
    ActivityTask copy;
    {
        auto tasks = backend.tasks.lock();
        const auto found = tasks->find(context.task_id);
        // This test and the status change below share one lock, so of two racing calls the second
        // finds the task finished and leaves.
        if (found == tasks->end() || is_finished(found->second.task.status)) return;
        ActivityTask& task = found->second.task;
        ++task.revision;
        task.status = status;
        task.error = error;
        task.cancellable = false;
        task.updated_at = unix_time_or_zero(backend.wall_clock);
        task.current_file.clear();
        task.speed = 0;
        // A failed or cancelled task keeps the percentage it had reached.
        if (!error) task.percent = 100.0;
        copy = task;
    }

    // The success kind is only a starting value: a cancelled update goes from "content_updated" to
    // "install_cancelled", whatever the task kind.
    std::string_view kind = success_activity_kind(copy.kind);
    if (status == TaskStatus::cancelled) kind = "install_cancelled";
    if (status == TaskStatus::failed) kind = "operation_failed";
    const bool game_exit_report = error && error->code == core::codes::kProcessExit;
    const bool quiet = !error && context.quiet_success.load();
    // A failed save keeps the entry in memory; the next successful save writes it.
    if (!game_exit_report && !quiet) (void)push_activity(backend, kind, copy.title, copy.instance_id);

    // Watchers run on this thread and need it to hold no backend lock; both guards have ended by
    // now.
    backend.activity_changed();
    fmt::print(stderr, "[task][{}][{}] {}\n", copy.id, copy.stage, task_status_name(status));
    if (context.app != nullptr) {
        emit_activity_task(context.app, copy);
        context.app->emit("instances-changed", "null");
    }
}

void finish_task_on_drop(OperationContext& context) {
    if (!context.backend) return;
    // Only matters for an unfinished task, as finish_task ignores one that has already ended.
    const std::string_view code = context.cancel_flag.is_set() ? codes::kCancelled : codes::kTaskInterrupted;
    finish_task(context, BackendError(code, "The operation ended before completion"));
}

Result<void> push_activity(Backend& backend, std::string_view kind, std::string_view message,
                           std::optional<std::string> instance_id) {
    {
        auto state = backend.state.lock();
        const std::int64_t now = backend.wall_clock.unix_seconds();
        Activity entry;
        entry.id = new_uuid_v4();
        // A clock before 1970 is stored as 0; casting -5 directly would wrap to a huge unsigned
        // number. Pruning still gets the signed value.
        entry.timestamp = now < 0 ? 0 : static_cast<std::uint64_t>(now);
        entry.instance = std::move(instance_id);
        entry.kind = std::string(kind);
        entry.message = std::string(message);
        state->activity.push_back(std::move(entry));
        prune_activity(state->activity, now);
    }
    return save_store(backend);
}

Result<void> clear_activity(Backend& backend) {
    {
        auto state = backend.state.lock();
        state->activity.clear();
    }
    return save_store(backend);
}

}  // namespace pellix::core

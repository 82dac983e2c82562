#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/error_record.h"
#include "core/events.h"
#include "core/locked.h"
#include "core/named_enum.h"
#include "core/operation_context.h"
#include "core/record_fields.h"
#include "core/runtime.h"

namespace pellix::core {

class Backend;

// What a task does; it chooses the feed entry of a successful finish.
enum class TaskKind { download, install, update, repair, launch };

// Ordered: running and cancelling are unfinished, the other three finished.
enum class TaskStatus { running, cancelling, completed, cancelled, failed };

// How the interface names a task's kind and status: "download", … and "running", ….
inline constexpr std::array<std::string_view, 5> kTaskKindNames{"download", "install", "update", "repair",
                                                                "launch"};
inline constexpr std::array<std::string_view, 5> kTaskStatusNames{"running", "cancelling", "completed",
                                                                  "cancelled", "failed"};

constexpr std::string_view task_kind_text(TaskKind kind) {
    return kTaskKindNames[static_cast<std::size_t>(kind)];
}
constexpr std::string_view task_status_text(TaskStatus status) {
    return kTaskStatusNames[static_cast<std::size_t>(status)];
}
// "Running", "Cancelling", "Completed", "Cancelled", "Failed": the names of the task's end line.
std::string_view task_status_name(TaskStatus status);
constexpr bool is_finished(TaskStatus status) {
    return status >= TaskStatus::completed;
}

// One task as the interface shows it. Members are declared in the order of the JSON form.
struct ActivityTask {
    std::uint64_t revision = 1;  // +1 on every change; listeners keep the highest
    std::string id;
    std::string operation_id;  // the id under which the interface knows the operation
    TaskKind kind = TaskKind::install;
    std::string title;
    std::optional<std::string> provider;
    std::optional<std::string> project_id;
    std::optional<std::string> version_id;
    std::optional<std::string> instance_id;
    TaskStatus status = TaskStatus::running;
    std::string stage = "preparing";
    std::uint64_t started_at = 0;  // whole Unix seconds
    std::uint64_t updated_at = 0;
    bool cancellable = true;
    bool cancel_requested = false;
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
    std::uint64_t downloaded = 0;
    std::uint64_t bytes_total = 0;
    double percent = 0.0;     // 0 to 100
    std::uint64_t speed = 0;  // bytes per second
    std::string current_file;
    std::optional<BackendError> error;

    bool operator==(const ActivityTask&) const = default;
};

template <>
struct EnumNames<TaskKind> {
    static constexpr std::optional<TaskKind> parse(std::string_view text) {
        return enum_at_name<TaskKind>(kTaskKindNames, text);
    }
    static constexpr auto name = task_kind_text;
};

template <>
struct EnumNames<TaskStatus> {
    static constexpr std::optional<TaskStatus> parse(std::string_view text) {
        return enum_at_name<TaskStatus>(kTaskStatusNames, text);
    }
    static constexpr auto name = task_status_text;
};

template <>
struct RecordFields<ActivityTask> {
    static constexpr std::string_view name = "struct ActivityTask";
    static constexpr auto fields = std::tuple{
        field("revision", &ActivityTask::revision),
        field("id", &ActivityTask::id),
        field("operationId", &ActivityTask::operation_id),
        field("kind", &ActivityTask::kind),
        field("title", &ActivityTask::title),
        field("provider", &ActivityTask::provider),
        field("projectId", &ActivityTask::project_id),
        field("versionId", &ActivityTask::version_id),
        field("instanceId", &ActivityTask::instance_id),
        field("status", &ActivityTask::status),
        field("stage", &ActivityTask::stage),
        field("startedAt", &ActivityTask::started_at),
        field("updatedAt", &ActivityTask::updated_at),
        field("cancellable", &ActivityTask::cancellable),
        field("cancelRequested", &ActivityTask::cancel_requested),
        field("completed", &ActivityTask::completed),
        field("total", &ActivityTask::total),
        field("downloaded", &ActivityTask::downloaded),
        field("bytesTotal", &ActivityTask::bytes_total),
        field("percent", &ActivityTask::percent),
        field("speed", &ActivityTask::speed),
        field("currentFile", &ActivityTask::current_file),
        field("error", &ActivityTask::error),
    };
};

// The payload of "activity-task": one compact object with all 23 members in order (camelCase keys),
// absent texts and an absent error as null.
std::string serialize_task(const ActivityTask& task);

struct TaskEntry {
    ActivityTask task;
    CancelFlag cancel_flag;
};

// Task id (exact text) -> entry. Finished tasks stay until pruned by a later start.
using TaskRegistry = Locked<std::map<std::string, TaskEntry>>;

// Pruning starts when a start finds more than kTaskRegistryLimit tasks; it removes up to
// kTaskPruneCount finished ones, oldest "updatedAt" first (ties by id). Unfinished tasks stay.
inline constexpr std::size_t kTaskRegistryLimit = 200;
inline constexpr std::size_t kTaskPruneCount = 100;
// Reports of an unchanged running stage change the task record at most once per this interval.
inline constexpr std::chrono::milliseconds kProgressThrottle{120};

// True for the standard text forms of a UUID: 32 hex digits, hyphenated 8-4-4-4-12, hyphenated in
// braces, or "urn:uuid:" (any letter case) followed by the hyphenated form.
bool is_uuid_text(std::string_view text);

// Registers a task and returns its context. `task_id` absent: a new lower-case UUID; given: any
// standard UUID form, kept as received ("task" / "Invalid task ID"). `kind` must be "install",
// "update", "repair" or "launch" ("task" / "Unknown task kind"); an id already in the registry is
// "task" / "Task ID already used". `cancel_flag` is the one of the operation's busy mark. Wakes the
// activity watchers and, with `app`, sends "activity-task". A failure registers and sends nothing.
Result<std::shared_ptr<OperationContext>> start_task(const std::shared_ptr<Backend>& backend,
                                                     std::string_view operation_id, std::string_view kind,
                                                     std::string_view title, std::string_view instance_id,
                                                     EventSink* app, CancelFlag cancel_flag,
                                                     std::optional<std::string_view> task_id = std::nullopt);

// Set the provider, project and version of an unfinished task. A missing or finished task is left alone.
void update_task_targets(OperationContext& context, std::string_view provider, std::string_view project_id,
                         std::string_view version_id);
// Sets the title to the first 256 characters of `title`.
void update_task_title(OperationContext& context, std::string_view title);

// Reports a step. `status` is "running" or "success". The task record takes the counters at most once
// per 120 ms for an unchanged running stage (a new stage or "success" always passes); with `app`,
// every report sends "backend-progress"; without it, a line goes to standard error when the stage,
// the status or the fifth of the bytes changes. Percentages never exceed 100. Never fails.
void emit_progress(OperationContext& context, std::string_view stage, std::string_view status,
                   std::string_view file);

// The last point where the operation may still stop. A set cancel flag fails with "cancelled"
// without touching the task; otherwise an unfinished task becomes not cancellable with stage
// "finalize", so later cancel requests are answered "finalizing". A task missing from the registry
// is "task" / "Task is missing". A context without backend only looks at the flag.
Result<void> check_task_cancelled(OperationContext& context);

// Asks the task with this id to stop: false when no such task exists; true (and nothing changes) for
// a finished one; "finalizing" / "The operation is finishing safely" once the task passed its last
// cancel point; else sets the cancel flag, marks the task "cancelling", wakes the activity watchers,
// sends "activity-task" with `app`, and answers true.
Result<bool> request_task_cancel(Backend& backend, std::string_view task_id, EventSink* app);

// Sends "activity-task" with the copy. Nothing happens without `app`.
void emit_activity_task(EventSink* app, const ActivityTask& task);

// The "id" of "backend-progress": the registered task's "operationId" when the context has a backend
// and the task is in the registry (whatever its status), else the context's task id.
std::string resolve_name_alias(OperationContext& context);

// A copy of the task with this id, taken under the registry lock.
std::optional<ActivityTask> find_task(Backend& backend, std::string_view task_id);

}  // namespace pellix::core

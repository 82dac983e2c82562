/*
 * Keeps the registry of operations and reports their progress. Starting one adds an entry and
 * returns a context that shares the entry's cancel flag; later updates find the entry by task id,
 * change it under the registry lock and send a copy once the lock is released. Updates to an
 * existing entry raise its revision. Finalizing and cancelling are ordered by the same lock, so
 * whichever comes first decides the outcome.
 */
#include "core/tasks.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/ascii.h"
#include "core/backend.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "core/wall_clock.h"

namespace pellix::core {

namespace {

constexpr std::size_t kTitleLimit = 256;

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_simple_uuid(std::string_view text) {
    return text.size() == 32 && std::ranges::all_of(text, is_hex);
}

// Expects groups of 8-4-4-4-12 digits, which puts the hyphens at offsets 8, 13, 18 and 23. The
// version and variant digits are not examined.
bool is_hyphenated_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place ? text[i] != '-' : !is_hex(text[i])) return false;
    }
    return true;
}

// A task a start may name: every kind but a download.
std::optional<TaskKind> startable_kind(std::string_view text) {
    const std::optional<TaskKind> kind = EnumNames<TaskKind>::parse(text);
    // An empty optional compares unequal to a value, so unknown text falls through and is returned
    // empty, just like a download.
    if (kind == TaskKind::download) return std::nullopt;
    return kind;
}

// Whole milliseconds from `from` to `to`; a clock that went backwards counts as 0.
std::int64_t elapsed_ms(Clock::time_point from, Clock::time_point to) {
    if (to < from) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// min(100, part / whole × 100), or 0 when whole is 0.
double capped_percent(std::uint64_t part, std::uint64_t whole) {
    if (whole == 0) return 0.0;
    // The conversion to double comes before the division, since integer division would give 0 for
    // a part below the whole: 3 of 8 gives 37.5.
    return std::min(100.0, static_cast<double>(part) / static_cast<double>(whole) * 100.0);
}

// One reading of the counters, so that a report's percentage is computed from the same figures it
// shows.
struct CounterSnapshot {
    std::uint64_t downloaded, bytes_total, completed, total, transferred;

    // Bytes when their total is known, otherwise items; never above 100.
    double percent() const {
        if (bytes_total > 0) return capped_percent(downloaded, bytes_total);
        return capped_percent(completed, total);
    }
};

// The five loads are separate, so a snapshot taken while work goes on can mix values from slightly
// different moments.
CounterSnapshot read_counters(const ProgressCounters& counters) {
    return {counters.downloaded.load(), counters.bytes_total.load(), counters.completed.load(),
            counters.total.load(), counters.transferred.load()};
}

// Bytes moved per whole second since the start (at least one second).
std::uint64_t speed_of(const OperationContext& context, std::uint64_t transferred, Clock::time_point now) {
    // The floor of one second prevents a division by zero early on or when `now` is not past the
    // start. The cast drops fractions: 3,000,000 bytes after 2.9 s gives 1,500,000.
    std::int64_t seconds = 1;
    if (now > context.started)
        seconds = std::max<std::int64_t>(
            1, std::chrono::duration_cast<std::chrono::seconds>(now - context.started).count());
    return transferred / static_cast<std::uint64_t>(seconds);
}

// Removes up to kTaskPruneCount finished tasks, oldest first, once the registry is over its limit.
void prune_tasks(std::map<std::string, TaskEntry>& tasks) {
    if (tasks.size() <= kTaskRegistryLimit) return;
    std::vector<std::pair<std::uint64_t, std::string>> finished;
    for (const auto& [id, entry] : tasks)
        if (is_finished(entry.task.status)) finished.emplace_back(entry.task.updated_at, id);
    // Pairs sort by `updated_at` and then by id. Unfinished tasks are not collected, so a registry
    // full of running work stays above its limit.
    std::ranges::sort(finished);
    const std::size_t count = std::min(finished.size(), kTaskPruneCount);
    // The ids are copies, so erasing map entries does not disturb this loop.
    for (std::size_t i = 0; i < count; ++i)
        tasks.erase(finished[i].second);
}

// Applies `change` to the context's task when it is unfinished, bumping its revision; returns the
// changed copy for the event.
template <class Change>
std::optional<ActivityTask> change_unfinished_task(OperationContext& context, Change&& change) {
    if (!context.backend) return std::nullopt;
    // `change` runs while this lock is held and must not lock the registry itself. The returned
    // copy is made before the guard lets go.
    auto tasks = context.backend->tasks.lock();
    const auto found = tasks->find(context.task_id);
    // A late report must not alter the final record of a finished task.
    if (found == tasks->end() || is_finished(found->second.task.status)) return std::nullopt;
    ActivityTask& task = found->second.task;
    change(task);
    ++task.revision;
    return task;
}

}  // namespace

// The throttle and log state of a context; a friend of OperationContext.
struct ProgressThrottle {
    // True when the report may change the task record; stores its stage and time when it may.
    static bool pass(OperationContext& context, std::string_view stage, std::string_view status,
                     Clock::time_point now) {
        std::lock_guard lock(context.last_emit_mutex_);
        // A running report in an unchanged stage must wait out the interval since the last one
        // that passed. A dropped report does not move that time, so a steady stream of reports
        // cannot hold back the next update forever.
        const bool passes = status != "running" || stage != context.last_emit_stage_ ||
                            elapsed_ms(context.last_emit_at_, now) >= kProgressThrottle.count();
        if (passes) {
            context.last_emit_stage_ = std::string(stage);
            context.last_emit_at_ = now;
        }
        return passes;
    }

    // True when a line is due: the stage, the progress fifth or a final status changed.
    static bool log_due(OperationContext& context, std::string_view stage, std::string_view status,
                        int bucket) {
        std::lock_guard lock(context.log_state_mutex_);
        // A status other than "running" prints a line each time, even when it repeats; no time
        // interval applies here.
        const bool due = stage != context.log_stage_ || context.log_bucket_ != bucket || status != "running";
        if (due) {
            context.log_stage_ = std::string(stage);
            context.log_bucket_ = bucket;
        }
        return due;
    }
};

std::string_view task_status_name(TaskStatus status) {
    switch (status) {
        case TaskStatus::running:
            return "Running";
        case TaskStatus::cancelling:
            return "Cancelling";
        case TaskStatus::completed:
            return "Completed";
        case TaskStatus::cancelled:
            return "Cancelled";
        case TaskStatus::failed:
            return "Failed";
    }
    // Reached only by a value outside the enumeration. Having no default case lets a compiler warn
    // about a status the switch does not handle.
    return "Running";
}

std::string serialize_task(const ActivityTask& task) {
    return fields_to_json_text(task);
}

bool is_uuid_text(std::string_view text) {
    if (is_simple_uuid(text) || is_hyphenated_uuid(text)) return true;
    // 38 is the hyphenated form plus two braces; 32 plain digits in braces are refused.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        return is_hyphenated_uuid(text.substr(1, 36));
    constexpr std::string_view kUrnPrefix = "urn:uuid:";
    if (starts_with_ignoring_ascii_case(text, kUrnPrefix))
        return is_hyphenated_uuid(text.substr(kUrnPrefix.size()));
    return false;
}

// Checks the id and kind before touching the registry, so a refused start leaves no entry and
// sends no event. The entry and the returned context hold copies of one flag, which is how a
// cancel request reaches the running operation.
Result<std::shared_ptr<OperationContext>> start_task(const std::shared_ptr<Backend>& backend,
                                                     std::string_view operation_id, std::string_view kind,
                                                     std::string_view title, std::string_view instance_id,
                                                     EventSink* app, CancelFlag cancel_flag,
                                                     std::optional<std::string_view> task_id) {
    PELLIX_CHECK(backend != nullptr);
    const std::string id = task_id ? std::string(*task_id) : new_uuid_v4();
    if (!is_uuid_text(id)) return std::unexpected(BackendError(core::codes::kTask, "Invalid task ID"));
    const std::optional<TaskKind> task_kind = startable_kind(kind);
    if (!task_kind) return std::unexpected(BackendError(core::codes::kTask, "Unknown task kind"));

    ActivityTask task;
    task.id = id;
    task.operation_id = std::string(operation_id);
    task.kind = *task_kind;
    task.title = std::string(title);
    task.instance_id = std::string(instance_id);
    task.started_at = unix_time_or_zero(backend->wall_clock);
    task.updated_at = unix_time_or_zero(backend->wall_clock);

    {
        auto tasks = backend->tasks.lock();
        // One lock covers this test and the insertion, so two starts with the same id cannot both
        // succeed. Testing before pruning means that an id still held by a finished task is
        // refused.
        if (tasks->contains(id))
            return std::unexpected(BackendError(core::codes::kTask, "Task ID already used"));
        prune_tasks(*tasks);
        tasks->emplace(id, TaskEntry{task, cancel_flag});
    }

    auto context =
        std::make_shared<OperationContext>(app, id, std::move(cancel_flag), backend, backend->clock);
    // Runs after the registry lock is released, so a receiver that reads the registry on this
    // thread does not wait for a lock the thread itself holds.
    backend->activity_changed();
    emit_activity_task(app, task);
    return context;
}

void update_task_targets(OperationContext& context, std::string_view provider, std::string_view project_id,
                         std::string_view version_id) {
    // The revision rises but `updated_at` stays, so new targets do not change the task's place in
    // the pruning order.
    const auto copy = change_unfinished_task(context, [&](ActivityTask& task) {
        task.provider = std::string(provider);
        task.project_id = std::string(project_id);
        task.version_id = std::string(version_id);
    });
    if (copy) emit_activity_task(context.app, *copy);
}

void update_task_title(OperationContext& context, std::string_view title) {
    const auto copy = change_unfinished_task(context, [&](ActivityTask& task) {
        // substr counts bytes and could split a multi-byte character at a fixed limit, hence the
        // UTF-8 aware length.
        task.title = std::string(title.substr(0, utf8_prefix_length(title, kTitleLimit)));
    });
    if (copy) emit_activity_task(context.app, *copy);
}

// Feeds two outputs. The task record and its event are throttled; the stderr line or
// "backend-progress" event that follows does not depend on that throttle, so a report that leaves
// the record alone still reaches the sink.
void emit_progress(OperationContext& context, std::string_view stage, std::string_view status,
                   std::string_view file) {
    // The context's clock measures throttling and speed, while the wall clock only stamps the
    // record.
    const Clock::time_point now = context.clock.now();
    if (context.backend && ProgressThrottle::pass(context, stage, status, now)) {
        const std::uint64_t wall_now = unix_time_or_zero(context.backend->wall_clock);
        const auto copy = change_unfinished_task(context, [&](ActivityTask& task) {
            const CounterSnapshot counters = read_counters(context);
            task.stage = std::string(stage);
            task.updated_at = wall_now;
            task.completed = counters.completed;
            task.total = counters.total;
            task.downloaded = counters.downloaded;
            task.bytes_total = counters.bytes_total;
            task.percent = counters.percent();
            task.speed = speed_of(context, counters.transferred, now);
            task.current_file = std::string(file);
        });
        if (copy) emit_activity_task(context.app, *copy);
    }

    // Read afresh, so these figures can be slightly ahead of those just stored in the task.
    const CounterSnapshot counters = read_counters(context);
    if (context.app == nullptr) {
        int bucket = 0;
        // The bucket is the number of full fifths: 39% of the bytes gives 1 and 41% gives 2, so
        // the second prints a line. Without a byte total it stays 0, and only the stage or status
        // can make a line due.
        if (counters.bytes_total > 0)
            bucket = static_cast<int>(std::clamp(
                static_cast<double>(counters.downloaded) / static_cast<double>(counters.bytes_total) * 5.0,
                0.0, 5.0));
        if (ProgressThrottle::log_due(context, stage, status, bucket))
            fmt::print(stderr, "[{}][{}] {}/{} files, {}/{} bytes\n", stage, status, counters.completed,
                       counters.total, counters.downloaded, counters.bytes_total);
        return;
    }

    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["id"] = resolve_name_alias(context);
    payload["stage"] = stage;
    payload["status"] = status;
    payload["file"] = file;
    payload["completed"] = counters.completed;
    payload["total"] = counters.total;
    payload["downloaded"] = counters.downloaded;
    payload["bytes_total"] = counters.bytes_total;
    payload["percent"] = counters.percent();
    payload["speed"] = speed_of(context, counters.transferred, now);
    // The replace handler substitutes invalid UTF-8, for instance in a file name, where the
    // default handler would throw.
    context.app->emit("backend-progress",
                      payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Success also closes the task to cancellation: request_task_cancel then answers with the
// finalizing error. Call it when the operation is about to commit its result; for plain polling
// use the flag's own check.
Result<void> check_task_cancelled(OperationContext& context) {
    if (!context.backend) {
        PELLIX_TRY(context.cancel_flag.check());
        return {};
    }
    std::optional<ActivityTask> copy;
    {
        // The flag is read under the registry lock so that a cancel request either lands before this
        // check (and stops the operation) or after it (and is answered "finalizing").
        auto tasks = context.backend->tasks.lock();
        PELLIX_TRY(context.cancel_flag.check());
        const auto found = tasks->find(context.task_id);
        if (found == tasks->end())
            return std::unexpected(BackendError(core::codes::kTask, "Task is missing"));
        ActivityTask& task = found->second.task;
        // A finished task keeps its final record.
        if (is_finished(task.status)) return {};
        ++task.revision;
        task.cancellable = false;
        task.stage = "finalize";
        copy = task;
    }
    // `copy` is set here, because the paths that leave it empty have already returned.
    emit_activity_task(context.app, *copy);
    return {};
}

// Gives false for an unknown id, true for a finished task, which is left unchanged, and an error
// once finalizing has begun. True therefore does not mean that the operation was stopped.
Result<bool> request_task_cancel(Backend& backend, std::string_view task_id, EventSink* app) {
    ActivityTask copy;
    {
        auto tasks = backend.tasks.lock();
        const auto found = tasks->find(std::string(task_id));
        if (found == tasks->end()) return false;
        TaskEntry& entry = found->second;
        if (is_finished(entry.task.status)) return true;
        if (!entry.task.cancellable)
            return std::unexpected(
                BackendError(core::codes::kFinalizing, "The operation is finishing safely"));
        ++entry.task.revision;
        // Set under the lock that check_task_cancelled holds while reading the flag, so an
        // operation cannot start finalizing between the test of `cancellable` above and this line.
        entry.cancel_flag.set();
        entry.task.cancel_requested = true;
        entry.task.status = TaskStatus::cancelling;
        copy = entry.task;
    }
    backend.activity_changed();
    emit_activity_task(app, copy);
    return true;
}

void emit_activity_task(EventSink* app, const ActivityTask& task) {
    if (app == nullptr) return;
    app->emit("activity-task", serialize_task(task));
}

// Maps the task id to the operation id given to start_task. Without a backend, or when the entry
// is gone, the task id stands in. It locks the registry, so the caller must not hold that lock.
std::string resolve_name_alias(OperationContext& context) {
    if (context.backend) {
        auto tasks = context.backend->tasks.lock();
        const auto found = tasks->find(context.task_id);
        if (found != tasks->end()) return found->second.task.operation_id;
    }
    return context.task_id;
}

// Returns a copy, since a reference into the map would be used without the lock and would dangle
// once the entry is pruned.
std::optional<ActivityTask> find_task(Backend& backend, std::string_view task_id) {
    auto tasks = backend.tasks.lock();
    const auto found = tasks->find(std::string(task_id));
    if (found == tasks->end()) return std::nullopt;
    return found->second.task;
}

}  // namespace pellix::core

/*
 * Follows a long operation through its life in the task registry: start, progress, cancel request,
 * last cancel point, finish and pruning. Each test starts a task on a fixture backend, changes the
 * counters of its context, calls one of the task functions, and then compares two outputs: the
 * stored record and the events sent to the window. The revision number ties them together, since
 * it grows by one with each change of the record. Fake clocks drive the throttling and speed
 * checks, so time moves only when a test advances it.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/activity.h"
#include "core/tasks.h"
#include "long_ops_fixture.h"

namespace pellix::core {
namespace {

using namespace std::chrono_literals;
using testing::LongOpsBackend;

constexpr std::string_view kTaskId = "6f1c2e0b-7d7a-4a53-9d55-3f0c6a3e9a10";

// A null sink here means the backend's own events. Tests that need a task without a window
// therefore call start_task directly. The operation id differs from the task id on purpose, so a
// mix-up of the two shows in the payloads.
std::shared_ptr<OperationContext> start(LongOpsBackend& fx, std::optional<std::string_view> id = kTaskId,
                                        EventSink* app = nullptr, std::string_view kind = "install") {
    auto context = start_task(fx.backend, "op-pack", kind, "Pack", "pack", app ? app : &fx.backend->events,
                              CancelFlag{}, id);
    EXPECT_TRUE(context.has_value()) << context.error().message;
    return context ? *context : nullptr;
}

// Returns a copy, so a test can keep it and compare it with the record after later calls. A
// missing task is a test failure and gives an empty record.
ActivityTask task_of(LongOpsBackend& fx, std::string_view id = kTaskId) {
    auto task = find_task(*fx.backend, id);
    EXPECT_TRUE(task.has_value()) << id;
    return task.value_or(ActivityTask{});
}

// Counts how often the backend wakes its activity watchers.
class ActivityWakes {
  public:
    // The callback shares ownership of the counter, so it stays valid even if the backend calls it
    // after this object is gone.
    explicit ActivityWakes(Backend& backend) {
        backend.watch_activity([count = count_] { count->fetch_add(1); });
    }
    // The wake-ups since the last call.
    int take() { return count_->exchange(0); }

  private:
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

// Only writes the fields; the record and the window see the values with the next emit_progress.
void set_counters(OperationContext& context, std::uint64_t completed, std::uint64_t total,
                  std::uint64_t downloaded, std::uint64_t bytes_total) {
    context.completed = completed;
    context.total = total;
    context.downloaded = downloaded;
    context.bytes_total = bytes_total;
}

TEST(Tasks, StartSendsTheWholeRecordInItsFixedOrder) {
    LongOpsBackend fx;
    ActivityWakes wakes(*fx.backend);
    auto context = start(fx);
    const auto events = fx.events.named("activity-task");
    ASSERT_EQ(events.size(), 1u);
    // Compared as text because the order of the keys matters. Doubled braces stand for single ones
    // in the format string, and the one empty pair takes the task id. A percent of 0.0 is written
    // as a fraction, a speed of 0 as an integer.
    EXPECT_EQ(
        events[0].payload,
        fmt::format(R"({{"revision":1,"id":"{}","operationId":"op-pack","kind":"install","title":"Pack",)"
                    R"("provider":null,"projectId":null,"versionId":null,"instanceId":"pack",)"
                    R"("status":"running","stage":"preparing","startedAt":1700000000,"updatedAt":1700000000,)"
                    R"("cancellable":true,"cancelRequested":false,"completed":0,"total":0,"downloaded":0,)"
                    R"("bytesTotal":0,"percent":0.0,"speed":0,"currentFile":"","error":null}})",
                    kTaskId));
    EXPECT_EQ(wakes.take(), 1) << "the start wakes the activity watchers";
}

TEST(Tasks, AFailedTaskCarriesItsErrorInTheErrorsOwnOrder) {
    LongOpsBackend fx;
    auto context = start(fx);
    fx.events.clear();
    BackendError error("network", "Connection reset");
    // The context is given with url first, but nlohmann::json sorts its keys, so attempt comes
    // first in the payload. The fixed outer order of code, stage and message has to be kept
    // separately.
    error.context = nlohmann::json{{"url", "https://example.invalid/a.jar"}, {"attempt", 2}};
    finish_task(*context, error);
    const auto events = fx.events.named("activity-task");
    ASSERT_EQ(events.size(), 1u);
    const std::string& payload = events[0].payload;
    EXPECT_NE(payload.find(R"("status":"failed",)"), std::string::npos) << payload;
    EXPECT_TRUE(payload.ends_with(
        R"("error":{"code":"network","stage":"network","message":"Connection reset",)"
        R"("retryable":true,"context":{"attempt":2,"url":"https://example.invalid/a.jar"}}})"))
        << payload;
}

TEST(Tasks, TaskIdsInEveryUuidFormAreKeptAsGiven) {
    struct Case {
        std::string_view id;
        bool ok;
    };
    // Accepted are upper case, braces around the hyphenated form, the URN prefix in mixed case,
    // and 32 bare digits. Refused are a missing digit, a letter beyond f, a hyphen one place too
    // late, and braces around bare digits.
    for (auto [id, ok] : std::array<Case, 10>{{
             {"6F1C2E0B-7D7A-4A53-9D55-3F0C6A3E9A10", true},
             {"{6f1c2e0b-7d7a-4a53-9d55-3f0c6a3e9a10}", true},
             {"URN:uuid:6f1c2e0b-7d7a-4a53-9d55-3f0c6a3e9a10", true},
             {"6f1c2e0b7d7a4a539d553f0c6a3e9a10", true},
             {"6f1c2e0b-7d7a-4a53-9d55-3f0c6a3e9a1", false},
             {"6f1c2e0b-7d7a-4a53-9d55-3f0c6a3e9a1g", false},
             {"6f1c2e0b7-d7a-4a53-9d55-3f0c6a3e9a10", false},
             {"{6f1c2e0b7d7a4a539d553f0c6a3e9a10}", false},
             {"pack", false},
             {"", false},
         }}) {
        LongOpsBackend fx;
        auto context = start_task(fx.backend, "op", "install", "T", "pack", nullptr, CancelFlag{}, id);
        EXPECT_EQ(context.has_value(), ok) << id;
        if (ok) {
            // The lookup uses the text exactly as given, so an id in upper case or braces is
            // stored without being normalised.
            EXPECT_EQ(task_of(fx, id).id, id);
        } else {
            EXPECT_EQ(context.error().message, "Invalid task ID") << id;
            EXPECT_EQ(context.error().code, "task");
            // A refused start must not leave an entry behind.
            EXPECT_TRUE(fx.backend->tasks.lock()->empty());
            EXPECT_TRUE(fx.events.events().empty());
        }
    }

    LongOpsBackend fx;
    auto context = start(fx, std::nullopt);
    // Without a given id one is made, in the hyphenated form of 36 characters and in lower case.
    const std::string& made = context->task_id;
    EXPECT_TRUE(is_uuid_text(made));
    EXPECT_EQ(made.size(), 36u);
    for (char c : made)
        EXPECT_FALSE(c >= 'A' && c <= 'Z') << made;
}

TEST(Tasks, OnlyTheFourStartableKindsAreAccepted) {
    // The comparison is exact: a capital letter or an empty kind is refused, and so is download.
    for (std::string_view kind : {"install", "update", "repair", "launch", "download", "Install", ""}) {
        LongOpsBackend fx;
        auto context = start_task(fx.backend, "op", kind, "T", "pack", nullptr, CancelFlag{}, kTaskId);
        const bool startable = kind == "install" || kind == "update" || kind == "repair" || kind == "launch";
        EXPECT_EQ(context.has_value(), startable) << kind;
        if (!startable) {
            EXPECT_EQ(context.error().message, "Unknown task kind") << kind;
        }
    }
}

TEST(Tasks, AnIdStaysUsedUntilPruningRemovesItsFinishedTask) {
    LongOpsBackend fx;
    // Finishing ends the task but keeps its record in the registry, and with it the claim on the
    // id.
    finish_task(*start(fx), std::nullopt);
    auto again = start_task(fx.backend, "op", "install", "T", "pack", nullptr, CancelFlag{}, kTaskId);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, "Task ID already used");

    // Fill the registry past its limit; the finished task is the oldest and goes at the next start.
    fx.wall_clock.set(1'800'000'000);
    std::vector<std::shared_ptr<OperationContext>> running;
    for (int i = 0; i < 200; ++i)
        running.push_back(start(fx, std::nullopt));
    // The last of the 200 starts still found 200 entries and removed nothing, which leaves 201
    // with the finished one. The next start finds 201 and prunes before it adds its own.
    EXPECT_TRUE(find_task(*fx.backend, kTaskId).has_value());
    running.push_back(start(fx, std::nullopt));
    EXPECT_FALSE(find_task(*fx.backend, kTaskId).has_value());
    EXPECT_TRUE(
        start_task(fx.backend, "op", "install", "T", "pack", nullptr, CancelFlag{}, kTaskId).has_value());
}

// Puts a task straight into the registry.
void insert_task(Backend& backend, std::string id, bool finished, std::uint64_t updated_at) {
    ActivityTask task;
    // Copied, because the string itself moves into the map key below.
    task.id = id;
    task.status = finished ? TaskStatus::completed : TaskStatus::running;
    task.updated_at = updated_at;
    // Goes around start_task, so no pruning runs and no event is sent while a test fills the
    // registry.
    backend.tasks.lock()->emplace(std::move(id), TaskEntry{std::move(task), CancelFlag{}});
}

TEST(Tasks, PruningDropsTheHundredOldestFinishedTasks) {
    LongOpsBackend fx;
    // 150 finished (times 0..74, each twice, so ties are broken by id) and 51 running.
    for (int i = 0; i < 150; ++i)
        insert_task(*fx.backend, fmt::format("finished-{:03}", i), true,
                    static_cast<std::uint64_t>(149 - i) / 2);
    // Time 0 would put these among the first to go if the status were not considered.
    for (int i = 0; i < 51; ++i)
        insert_task(*fx.backend, fmt::format("running-{:03}", i), false, 0);
    // Only this start triggers the pruning; the context it returns is not needed.
    start(fx);

    auto tasks = fx.backend->tasks.lock();
    // 150 finished and 51 running make 201; 100 go and the new task is added, which gives 102.
    EXPECT_EQ(tasks->size(), 102u);
    // The times are (149 - i) / 2 rounded down: i = 49 gives 50 and stays, i = 50 gives 49 and
    // goes.
    for (int i = 0; i < 150; ++i) {
        // Ascending (time, id): times 0..49 go, i.e. i = 50..149.
        EXPECT_EQ(tasks->contains(fmt::format("finished-{:03}", i)), i < 50) << i;
    }
    for (int i = 0; i < 51; ++i)
        EXPECT_TRUE(tasks->contains(fmt::format("running-{:03}", i)));
}

TEST(Tasks, PruningNeverRemovesUnfinishedTasks) {
    LongOpsBackend fx;
    // One more than the limit, but with nothing finished to remove the registry simply grows to
    // 202.
    for (int i = 0; i < 201; ++i)
        insert_task(*fx.backend, fmt::format("running-{:03}", i), false, 0);
    start(fx);
    EXPECT_EQ(fx.backend->tasks.lock()->size(), 202u);
}

TEST(Tasks, ProgressOfAnUnchangedRunningStageIsThrottledOnTheRecordOnly) {
    LongOpsBackend fx;
    auto context = start(fx);
    fx.events.clear();
    context->downloaded = 10;
    context->transferred = 10;
    // Passes although no time has gone by, because the stage changes from preparing to
    // download_files.
    emit_progress(*context, "download_files", "running", "a.jar");
    const std::uint64_t revision = task_of(fx).revision;
    EXPECT_EQ(revision, 2u);

    fx.clock.advance(50ms);
    context->downloaded = 20;
    emit_progress(*context, "download_files", "running", "b.jar");
    // Only 50 ms after the last change, so the record keeps the file name and byte count of the
    // first report.
    EXPECT_EQ(task_of(fx).revision, revision);
    EXPECT_EQ(task_of(fx).current_file, "a.jar");
    EXPECT_EQ(task_of(fx).downloaded, 10u);

    // Brings the distance to 50 + 70 = 120 ms. It counts from the last change of the record, so
    // the report that was held back did not restart it.
    fx.clock.advance(70ms);
    emit_progress(*context, "download_files", "running", "c.jar");
    EXPECT_EQ(task_of(fx).revision, revision + 1) << "120 ms after the last change";
    EXPECT_EQ(task_of(fx).downloaded, 20u);

    emit_progress(*context, "download_files", "success", "c.jar");
    EXPECT_EQ(task_of(fx).revision, revision + 2) << "a final status always passes";
    emit_progress(*context, "verify_hashes", "running", "");
    EXPECT_EQ(task_of(fx).revision, revision + 3) << "a new stage always passes";
    EXPECT_EQ(task_of(fx).stage, "verify_hashes");

    EXPECT_EQ(fx.events.named("backend-progress").size(), 5u) << "every report goes out";
    EXPECT_EQ(fx.events.named("activity-task").size(), 4u) << "only record changes go out";
    // This is the report the record skipped; the window still receives its file and its 20 bytes.
    const auto second = fx.events.named("backend-progress")[1].json();
    EXPECT_EQ(second["id"], "op-pack") << "the operation id, not the task id";
    EXPECT_EQ(second["file"], "b.jar");
    EXPECT_EQ(second["downloaded"], 20);
    // These keys are written with underscores, unlike those of the task record. The speed is 10
    // although no time has passed, since the divisor is at least one second.
    EXPECT_EQ(fx.events.named("backend-progress")[0].payload,
              R"({"id":"op-pack","stage":"download_files","status":"running","file":"a.jar","completed":0,)"
              R"("total":0,"downloaded":10,"bytes_total":0,"percent":0.0,"speed":10})");
}

TEST(Tasks, PercentFollowsBytesThenItemsAndNeverPassesAHundred) {
    struct Case {
        std::uint64_t completed, total, downloaded, bytes_total;
        double percent;
    };
    // With a known byte total the bytes decide: 1 of 8 gives 12.5 although 1 of 4 items would give
    // 25. Items count only when there is no byte total, two zero totals give 0, and 5 of 4 or 9 of
    // 8 are capped at 100.
    for (auto c : std::array<Case, 5>{{
             {0, 0, 0, 0, 0.0},
             {3, 4, 0, 0, 75.0},
             {1, 4, 1, 8, 12.5},
             {5, 4, 0, 0, 100.0},
             {0, 0, 9, 8, 100.0},
         }}) {
        LongOpsBackend fx;
        auto context = start(fx);
        set_counters(*context, c.completed, c.total, c.downloaded, c.bytes_total);
        emit_progress(*context, "download_files", "running", "");
        EXPECT_DOUBLE_EQ(task_of(fx).percent, c.percent) << c.completed << "/" << c.total;
        EXPECT_DOUBLE_EQ(fx.events.named("backend-progress").back().json()["percent"].get<double>(),
                         c.percent);
    }
}

TEST(Tasks, SpeedDividesTheBytesMovedByWholeSecondsOfAtLeastOne) {
    LongOpsBackend fx;
    auto context = start(fx);
    context->transferred = 4000;
    fx.clock.advance(900ms);
    emit_progress(*context, "download_files", "running", "");
    // 900 ms are zero whole seconds, raised to one, so 4000 bytes give 4000 per second. At the
    // next report 4 s have passed and the same bytes give 1000.
    EXPECT_EQ(task_of(fx).speed, 4000u);
    fx.clock.advance(3100ms);
    emit_progress(*context, "download_files", "success", "");
    EXPECT_EQ(task_of(fx).speed, 1000u);
    EXPECT_EQ(fx.events.named("backend-progress").back().json()["speed"], 1000);
}

TEST(Tasks, WithoutTheWindowProgressGoesToStandardErrorWhenItsFifthChanges) {
    LongOpsBackend fx;
    // The null sink stands for running without a window, which sends the progress lines to
    // standard error.
    auto context = start_task(fx.backend, "op", "install", "T", "pack", nullptr, CancelFlag{}, kTaskId);
    ASSERT_TRUE(context.has_value());
    auto& ctx = **context;
    // 1,048,576 of 5,242,880 bytes is exactly 20 percent, the start of the second fifth.
    set_counters(ctx, 3, 10, 1'048'576, 5'242'880);
    // Captures around a single report, so each expected text is the output of that call alone and
    // an empty string means it printed nothing.
    auto report = [&](std::string_view stage, std::string_view status) {
        ::testing::internal::CaptureStderr();
        emit_progress(ctx, stage, status, "");
        return ::testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(report("content_apply", "running"),
              "[content_apply][running] 3/10 files, 1048576/5242880 bytes\n");
    EXPECT_EQ(report("content_apply", "running"), "");
    ctx.downloaded = 2'000'000;  // still the second fifth
    EXPECT_EQ(report("content_apply", "running"), "");
    // About 42 percent, past the 40 percent mark where the third fifth begins; the 2,000,000 bytes
    // before were about 38 percent.
    ctx.downloaded = 2'200'000;
    EXPECT_EQ(report("content_apply", "running"),
              "[content_apply][running] 3/10 files, 2200000/5242880 bytes\n");
    // A new status prints although the fifth is the same, and so does the new stage after it.
    EXPECT_EQ(report("content_apply", "success"),
              "[content_apply][success] 3/10 files, 2200000/5242880 bytes\n");
    EXPECT_EQ(report("content_import", "running"),
              "[content_import][running] 3/10 files, 2200000/5242880 bytes\n");
    EXPECT_TRUE(fx.events.events().empty());
    EXPECT_EQ(task_of(fx).downloaded, 2'200'000u) << "the record still follows";
}

TEST(Tasks, TheLastCancelPointEndsCancellability) {
    LongOpsBackend fx;
    auto context = start(fx);
    // A successful check does more than look at the flag: it moves the record to finalize and
    // closes it to cancel requests, which counts as one change.
    ASSERT_TRUE(check_task_cancelled(*context).has_value());
    const ActivityTask task = task_of(fx);
    EXPECT_EQ(task.stage, "finalize");
    EXPECT_FALSE(task.cancellable);
    EXPECT_EQ(task.revision, 2u);

    const auto cancel = request_task_cancel(*fx.backend, kTaskId, &fx.backend->events);
    ASSERT_FALSE(cancel.has_value());
    EXPECT_EQ(cancel.error().code, "finalizing");
    EXPECT_EQ(cancel.error().message, "The operation is finishing safely");
    // The refused request must leave the flag alone, or the operation would stop in the middle of
    // its final step.
    EXPECT_FALSE(context->cancel_flag.is_set());
}

TEST(Tasks, ASetFlagFailsTheCheckWithoutTouchingTheRecord) {
    LongOpsBackend fx;
    auto context = start(fx);
    context->cancel_flag.set();
    const auto check = check_task_cancelled(*context);
    ASSERT_FALSE(check.has_value());
    EXPECT_EQ(check.error(), cancelled_error());
    EXPECT_TRUE(check.error().retryable);
    EXPECT_EQ(task_of(fx).revision, 1u);
    EXPECT_TRUE(task_of(fx).cancellable);

    // This context has no record in the registry, so the check goes by the flag alone and does not
    // report a missing task.
    auto untracked = make_untracked_context("request-1", CancelFlag{}, nullptr, fx.clock);
    EXPECT_TRUE(check_task_cancelled(*untracked).has_value());
    untracked->cancel_flag.set();
    EXPECT_FALSE(check_task_cancelled(*untracked).has_value());

    fx.backend->tasks.lock()->clear();
    auto orphan = start(fx, "0b6f1c2e-7d7a-4a53-9d55-3f0c6a3e9a10");
    // Takes the record away from a context that is tracked, which is an error, unlike the
    // untracked case above.
    fx.backend->tasks.lock()->clear();
    const auto missing = check_task_cancelled(*orphan);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "Task is missing");
}

TEST(Tasks, CancelRequestsByState) {
    LongOpsBackend fx;
    // An unknown task is an ordinary answer of false and not an error.
    EXPECT_EQ(request_task_cancel(*fx.backend, kTaskId, &fx.backend->events), false);

    ActivityWakes wakes(*fx.backend);
    auto context = start(fx);
    fx.events.clear();
    // Discards the wake-up caused by the start, so the next count belongs to the cancel request
    // alone.
    wakes.take();
    // The request only sets the flag and marks the task as cancelling; the operation itself still
    // has to notice it and finish.
    ASSERT_EQ(request_task_cancel(*fx.backend, kTaskId, &fx.backend->events), true);
    EXPECT_TRUE(context->cancel_flag.is_set());
    EXPECT_EQ(wakes.take(), 1);
    const ActivityTask task = task_of(fx);
    EXPECT_EQ(task.status, TaskStatus::cancelling);
    EXPECT_TRUE(task.cancel_requested);
    EXPECT_EQ(task.revision, 2u);
    ASSERT_EQ(fx.events.named("activity-task").size(), 1u);
    EXPECT_EQ(fx.events.named("activity-task")[0].json()["status"], "cancelling");

    emit_progress(*context, "download_files", "running", "x");
    EXPECT_EQ(task_of(fx).stage, "download_files") << "a cancelling task still reports progress";

    finish_task(*context, cancelled_error());
    fx.events.clear();
    // Asking again after the end still answers true, but sends no event because nothing in the
    // record changes.
    EXPECT_EQ(request_task_cancel(*fx.backend, kTaskId, &fx.backend->events), true);
    EXPECT_TRUE(fx.events.events().empty());
}

TEST(Tasks, AFinishedTaskNeverChangesAgain) {
    LongOpsBackend fx;
    auto context = start(fx);
    finish_task(*context, std::nullopt);
    // The whole record is compared later, including its revision, so even a change that restored
    // the old values would show.
    const ActivityTask finished = task_of(fx);
    fx.events.clear();

    context->downloaded = 99;
    context->bytes_total = 100;
    emit_progress(*context, "late", "success", "late.jar");
    update_task_targets(*context, "modrinth", "p", "v");
    update_task_title(*context, "Renamed");
    // Succeeds on a finished task without moving it to finalize, unlike the same call on a running
    // one.
    EXPECT_TRUE(check_task_cancelled(*context).has_value());
    // The first outcome stands: a failure reported after success does not replace it.
    finish_task(*context, BackendError("network", "late failure"));

    EXPECT_EQ(task_of(fx), finished);
    EXPECT_TRUE(fx.events.named("activity-task").empty());
    EXPECT_EQ(fx.events.named("backend-progress").size(), 1u) << "late reports still reach the window";
}

TEST(Tasks, TargetsAndTitleChangeTheRecord) {
    LongOpsBackend fx;
    auto context = start(fx);
    update_task_targets(*context, "modrinth", "AANobbMI", "tFw0iWAk");
    ActivityTask task = task_of(fx);
    EXPECT_EQ(task.provider, "modrinth");
    EXPECT_EQ(task.project_id, "AANobbMI");
    EXPECT_EQ(task.version_id, "tFw0iWAk");
    // Provider, project and version change together and count as one revision.
    EXPECT_EQ(task.revision, 2u);

    std::string long_title;
    // Each of these characters takes two bytes, so a limit counted in bytes would give a different
    // length from one counted in characters. Cutting 300 of them to 256 leaves 512 bytes.
    for (int i = 0; i < 300; ++i)
        long_title += "é";
    update_task_title(*context, long_title);
    task = task_of(fx);
    EXPECT_EQ(task.title.size(), 512u) << "256 characters of two bytes each";
    EXPECT_EQ(task.revision, 3u);
    EXPECT_EQ(fx.events.named("activity-task").back().json()["title"].get<std::string>(), task.title);
}

}  // namespace
}  // namespace pellix::core

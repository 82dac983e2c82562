/*
 * Checks how a task ends and what that leaves behind: its stored status, a line on stderr, an
 * entry in the activity feed and events for the window. Tasks are started on a fixture backend and
 * ended by finish_task or by releasing the last reference to their context; whichever comes first
 * decides the outcome. The later tests call the feed functions directly and compare the list in
 * memory with the one saved in settings.json.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/activity.h"
#include "core/store.h"
#include "core/tasks.h"
#include "long_ops_fixture.h"

namespace pellix::core {
namespace {

using testing::LongOpsBackend;

// The helpers look the task up by this one id, so a test that wants a second tracked task needs a
// fresh backend, as the loops below create.
constexpr std::string_view kTaskId = "6f1c2e0b-7d7a-4a53-9d55-3f0c6a3e9a10";

// With window set to false the task gets a null event sink, which is how a run without a window is
// imitated.
std::shared_ptr<OperationContext> start(LongOpsBackend& fx, std::string_view kind = "install",
                                        bool window = true) {
    auto context = start_task(fx.backend, "op-pack", kind, "Pack title", "pack",
                              window ? &fx.backend->events : nullptr, CancelFlag{}, kTaskId);
    // The streamed message is evaluated only if the check fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(context.has_value()) << context.error().message;
    return context ? *context : nullptr;
}

// An unknown task becomes a default ActivityTask, so a failed lookup shows up as a mismatch in the
// caller's checks instead of a crash.
ActivityTask task_of(LongOpsBackend& fx) {
    return find_task(*fx.backend, kTaskId).value_or(ActivityTask{});
}

// Returns a copy made while the temporary lock is held, so callers can inspect the entries without
// holding the state.
std::vector<Activity> feed(LongOpsBackend& fx) {
    return fx.backend->state.lock()->activity;
}

std::string finish_capturing_stderr(OperationContext& context, const std::optional<BackendError>& error) {
    ::testing::internal::CaptureStderr();
    finish_task(context, error);
    return ::testing::internal::GetCapturedStderr();
}

TEST(TaskFinish, EachOutcomeEndsTheTaskOnceWithItsFeedEntry) {
    struct Case {
        std::string_view kind;
        std::optional<std::string_view> error_code;
        bool quiet;
        TaskStatus status;
        std::string_view line_status;
        std::optional<std::string_view> activity;
    };
    // Quiet only silences success: the quiet cancelled and quiet failed rows still expect a feed
    // entry. A launch that fails with process_exit also adds none, although its status is failed,
    // while another launch failure does.
    for (const auto& c : std::array<Case, 11>{{
             {"install", std::nullopt, false, TaskStatus::completed, "Completed", "instance_installed"},
             {"update", std::nullopt, false, TaskStatus::completed, "Completed", "content_updated"},
             {"repair", std::nullopt, false, TaskStatus::completed, "Completed", "repair_completed"},
             {"launch", std::nullopt, false, TaskStatus::completed, "Completed", "game_launched"},
             {"install", std::nullopt, true, TaskStatus::completed, "Completed", std::nullopt},
             {"update", "cancelled", false, TaskStatus::cancelled, "Cancelled", "install_cancelled"},
             {"launch", "cancelled", true, TaskStatus::cancelled, "Cancelled", "install_cancelled"},
             {"install", "network", false, TaskStatus::failed, "Failed", "operation_failed"},
             {"install", "network", true, TaskStatus::failed, "Failed", "operation_failed"},
             {"launch", "process_exit", false, TaskStatus::failed, "Failed", std::nullopt},
             {"launch", "content_runtime_conflict", false, TaskStatus::failed, "Failed", "operation_failed"},
         }}) {
        const std::string label = std::string(c.kind) + "/" + std::string(c.error_code.value_or("ok"));
        LongOpsBackend fx;
        auto context = start(fx, c.kind);
        context->quiet_success = c.quiet;
        // 5 of 10 bytes gives 50 percent. A failed or cancelled task keeps that figure, and a
        // completed one is raised to 100.
        context->downloaded = 5;
        context->bytes_total = 10;
        emit_progress(*context, "download_files", "running", "a.jar");
        // Drops the events from the start and from the progress call, so the two counted later
        // come from the finish alone.
        fx.events.clear();

        std::optional<BackendError> error;
        if (c.error_code) error = BackendError(*c.error_code, "it broke");
        const std::string line = finish_capturing_stderr(*context, error);

        const ActivityTask task = task_of(fx);
        EXPECT_EQ(task.status, c.status) << label;
        EXPECT_EQ(task.error, error) << label;
        EXPECT_DOUBLE_EQ(task.percent, error ? 50.0 : 100.0) << label;
        EXPECT_EQ(task.speed, 0u) << label;
        EXPECT_EQ(task.current_file, "") << label;
        EXPECT_FALSE(task.cancellable) << label;
        EXPECT_EQ(task.stage, "download_files") << label;
        EXPECT_EQ(line, std::string("[task][") + std::string(kTaskId) + "][download_files] " +
                            std::string(c.line_status) + "\n")
            << label;

        const auto entries = feed(fx);
        if (c.activity) {
            ASSERT_EQ(entries.size(), 1u) << label;
            EXPECT_EQ(entries[0].kind, *c.activity) << label;
            EXPECT_EQ(entries[0].message, "Pack title") << label;
            EXPECT_EQ(entries[0].instance, "pack") << label;
            EXPECT_EQ(entries[0].timestamp, 1'700'000'000u) << label;
            // Loads the store from disk again, which shows that the finish saved the entry and did
            // not just add it in memory.
            EXPECT_EQ(load_store(fx.data_dir(), fx.wall_clock)->activity, entries) << label << ": saved";
        } else {
            EXPECT_TRUE(entries.empty()) << label;
        }

        const auto events = fx.events.events();
        // The order matters as well as the number: the final task state goes out before the notice
        // that instances changed.
        ASSERT_EQ(events.size(), 2u) << label;
        EXPECT_EQ(events[0].name, "activity-task");
        EXPECT_EQ(events[0].payload, serialize_task(task));
        EXPECT_EQ(events[1].name, "instances-changed");
        EXPECT_EQ(events[1].payload, "null");

        // Any later finish, also through the drop, changes nothing and says nothing.
        fx.events.clear();
        // Reports success even for rows that failed or were cancelled. If the first outcome were
        // not final, the status and error compared below would change.
        EXPECT_EQ(finish_capturing_stderr(*context, std::nullopt), "") << label;
        context.reset();
        EXPECT_EQ(task_of(fx), task) << label;
        EXPECT_TRUE(fx.events.events().empty()) << label;
        EXPECT_EQ(feed(fx).size(), entries.size()) << label;
    }
}

// A cancel request alone does not decide the outcome. The work returned a value, so the task is
// completed, and cancel_requested still records that someone asked.
TEST(TaskFinish, ACancellingTaskWhoseWorkSucceedsEndsCompleted) {
    LongOpsBackend fx;
    auto context = start(fx);
    ASSERT_TRUE(request_task_cancel(*fx.backend, kTaskId, nullptr).value());
    finish_task(*context, Result<int>(3));
    EXPECT_EQ(task_of(fx).status, TaskStatus::completed);
    EXPECT_TRUE(task_of(fx).cancel_requested);
}

TEST(TaskFinish, WithoutTheWindowTheFeedAndLineStayButNoEventIsSent) {
    LongOpsBackend fx;
    auto context = start(fx, "install", false);
    EXPECT_FALSE(finish_capturing_stderr(*context, std::nullopt).empty());
    EXPECT_EQ(feed(fx).size(), 1u);
    EXPECT_TRUE(fx.events.events().empty());
}

TEST(TaskFinish, DroppingTheLastReferenceEndsAnUnfinishedTask) {
    struct Case {
        bool cancel;
        TaskStatus status;
        std::string_view code;
        std::string_view activity;
    };
    for (auto c : std::array<Case, 2>{{
             {false, TaskStatus::failed, "task_interrupted", "operation_failed"},
             {true, TaskStatus::cancelled, "cancelled", "install_cancelled"},
         }}) {
        LongOpsBackend fx;
        auto context = start(fx);
        if (c.cancel) {
            ASSERT_TRUE(request_task_cancel(*fx.backend, kTaskId, nullptr).value());
        }
        auto holder = context;  // a second holder, as a download worker would be
        context.reset();
        // The second holder still keeps the context alive, so releasing the first must not end the
        // task; it is running, or cancelling if that was requested.
        EXPECT_EQ(task_of(fx).status, c.cancel ? TaskStatus::cancelling : TaskStatus::running);
        // This was the last reference. The task now ends by itself, as cancelled if a cancel was
        // requested and otherwise as failed with task_interrupted.
        holder.reset();

        const ActivityTask task = task_of(fx);
        EXPECT_EQ(task.status, c.status) << c.code;
        ASSERT_TRUE(task.error.has_value());
        EXPECT_EQ(task.error->code, c.code);
        EXPECT_EQ(task.error->message, "The operation ended before completion");
        ASSERT_EQ(feed(fx).size(), 1u);
        EXPECT_EQ(feed(fx)[0].kind, c.activity);
        EXPECT_EQ(fx.events.named("instances-changed").size(), 1u);
    }

    LongOpsBackend fx;
    // An untracked context has no task behind it, so dropping it must neither send events nor add
    // to the feed, even though it was given an event sink.
    make_untracked_context("request-1", CancelFlag{}, &fx.backend->events, fx.clock).reset();
    EXPECT_TRUE(fx.events.events().empty());
    EXPECT_TRUE(feed(fx).empty());
}

// Half of the eight threads report success and half a failure. Which one wins depends on
// scheduling, so the checks count entries and events and leave the final status open.
TEST(TaskFinish, ConcurrentFinishesCloseTheTaskExactlyOnce) {
    LongOpsBackend fx;
    auto context = start(fx);
    fx.events.clear();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            finish_task(*context, i % 2 ? std::optional(BackendError("network", "x")) : std::nullopt);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(feed(fx).size(), 1u);
    EXPECT_EQ(fx.events.named("activity-task").size(), 1u);
    EXPECT_EQ(fx.events.named("instances-changed").size(), 1u);
    EXPECT_EQ(task_of(fx).revision, 2u);
}

TEST(ActivityFeed, AdditionsPruneByKindAgeAndLength) {
    LongOpsBackend fx;
    // Must agree with the fixture's wall clock, since the ages below are measured against it.
    const std::uint64_t now = 1'700'000'000;
    {
        auto state = fx.backend->state.lock();
        // The limit is 2,592,000 seconds, or 30 days. An entry of exactly that age stays, and one
        // second more removes it. Entries are put in directly here because pruning happens when
        // push_activity adds one.
        state->activity.push_back({"old", now - 2'592'001, std::nullopt, "instance_installed", "too old"});
        state->activity.push_back(
            {"edge", now - 2'592'000, std::nullopt, "instance_installed", "exactly 30 days"});
        state->activity.push_back({"ready", now, std::nullopt, "ready", "never kept"});
    }
    ASSERT_TRUE(push_activity(*fx.backend, "account_added", "Steve", std::nullopt).has_value());
    auto entries = feed(fx);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, "edge");
    EXPECT_EQ(entries[1].kind, "account_added");
    EXPECT_EQ(entries[1].instance, std::nullopt);
    EXPECT_EQ(entries[1].id.size(), 36u);

    // The call succeeds although the entry is not kept: its kind is pruned in the same step that
    // adds it.
    ASSERT_TRUE(push_activity(*fx.backend, "ready", "gone at once", "pack").has_value());
    EXPECT_EQ(feed(fx).size(), 2u);

    // Goes around push_activity, so nothing is pruned yet: 2 entries plus 299 make 301. The next
    // real push makes 302 and cuts the list to 300 from the front, which removes "edge" and the
    // account entry and leaves "0" first.
    for (int i = 0; i < 299; ++i)
        fx.backend->state.lock()->activity.push_back(
            {std::to_string(i), now, std::nullopt, "content_install", std::to_string(i)});
    ASSERT_EQ(feed(fx).size(), 301u);
    ASSERT_TRUE(push_activity(*fx.backend, "instance_removed", "last", "pack").has_value());
    entries = feed(fx);
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(entries.front().message, "0") << "the oldest two went";
    EXPECT_EQ(entries.back().message, "last");
    EXPECT_TRUE(load_store(fx.data_dir(), fx.wall_clock)->activity == entries) << "saved";
}

TEST(ActivityFeed, AFailedSaveIsReportedAndTheEntryKept) {
    LongOpsBackend fx;
    // A folder with the name of the settings file makes the save fail. The error is returned, but
    // the entry stays in memory.
    std::filesystem::create_directories(fx.data_dir() / "settings.json");
    const auto pushed = push_activity(*fx.backend, "java_installed", "Java 21", std::nullopt);
    EXPECT_FALSE(pushed.has_value());
    EXPECT_EQ(feed(fx).size(), 1u);
}

TEST(ActivityFeed, ClearingEmptiesTheStoredFeed) {
    LongOpsBackend fx;
    fx.backend->state.lock()->activity.push_back(Activity{"id-1", 1, std::nullopt, "game_exited", "x"});
    // Saves first so that the file really holds an entry; otherwise the empty feed read back later
    // would prove nothing about clearing.
    ASSERT_TRUE(save_store(*fx.backend).has_value());
    ASSERT_TRUE(clear_activity(*fx.backend).has_value());
    const auto stored = parse_store(testing::read_file(fx.data_dir() / "settings.json"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->activity.empty());
    // The cleared feed is written as an empty array, so the key stays in the file.
    EXPECT_NE(testing::read_file(fx.data_dir() / "settings.json").find("\"activity\": []"),
              std::string::npos);
}

}  // namespace
}  // namespace pellix::core

/*
 * Checks the marks that keep two operations from working on one instance at the same time.
 * mark_instance_busy claims a text key and returns a guard; the key is free again when the guard
 * is destroyed or released. Claims are also refused while a game runs under the key or while
 * storage maintenance is on, and maintenance is reported ahead of the other reasons. The guard
 * carries a cancel flag that can be looked up by key, and handing that flag to a task lets the
 * holder of the key stop the work.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/activity.h"
#include "core/busy.h"
#include "core/tasks.h"
#include "long_ops_fixture.h"

namespace pellix::core {
namespace {

using testing::LongOpsBackend;

// The ASSERT leaves this helper alone, not the calling test, which goes on after a failure. It is
// still needed, because error() must not be read on a Result that holds a value.
void expect_in_use(const Result<InstanceBusyGuard>& mark) {
    ASSERT_FALSE(mark.has_value());
    EXPECT_EQ(mark.error().code, "instance_in_use");
    EXPECT_EQ(mark.error().message, "This instance is already preparing or running");
    EXPECT_FALSE(mark.error().retryable);
}

TEST(BusyMarks, SecondClaimOfAKeyIsRefusedUntilTheFirstGuardGoes) {
    LongOpsBackend fx;
    {
        auto first = mark_instance_busy(fx.backend, "pack");
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->key(), "pack");
        expect_in_use(mark_instance_busy(fx.backend, "pack"));
        // Looking the flag up by key must give the guard's own flag and not a copy, or a cancel
        // sent through the key would not reach the operation.
        EXPECT_TRUE(busy_cancel_flag(*fx.backend, "pack")->same_as(first->cancel_flag()));
        // The guard here is a temporary that goes at the end of the statement, so it leaves no
        // mark behind for the check after the block.
        EXPECT_TRUE(mark_instance_busy(fx.backend, "Pack").has_value()) << "keys are exact texts";
    }
    EXPECT_FALSE(has_busy_marks(*fx.backend));
    EXPECT_TRUE(mark_instance_busy(fx.backend, "pack").has_value());
}

TEST(BusyMarks, ARunningGameBlocksItsInstanceWithoutAMark) {
    LongOpsBackend fx;
    // The entry goes straight into the running games map, so the refusal below cannot come from a
    // busy mark.
    fx.backend->running_games.lock()->emplace("pack", RunningGame{});
    EXPECT_TRUE(is_game_running(*fx.backend, "pack"));
    EXPECT_TRUE(has_running_games(*fx.backend));
    expect_in_use(mark_instance_busy(fx.backend, "pack"));
    EXPECT_FALSE(has_busy_marks(*fx.backend));
    EXPECT_TRUE(mark_instance_busy(fx.backend, "other").has_value());
}

TEST(BusyMarks, StorageMaintenanceRefusesEveryKeyFirst) {
    LongOpsBackend fx;
    fx.backend->running_games.lock()->emplace("running", RunningGame{});
    auto held = mark_instance_busy(fx.backend, "held");
    ASSERT_TRUE(held.has_value());
    // Set while "held" is marked and "running" has a game. Both keys would be refused as
    // instance_in_use otherwise, so storage_in_use shows which check wins.
    fx.backend->storage_maintenance = true;
    for (std::string_view key :
         std::array<std::string_view, 4>{"never-used", "held", "running", kCreateInstanceKey}) {
        const auto mark = mark_instance_busy(fx.backend, key);
        ASSERT_FALSE(mark.has_value()) << key;
        EXPECT_EQ(mark.error().code, "storage_in_use") << key;
        EXPECT_EQ(mark.error().message, "Storage maintenance is in progress") << key;
    }
    // The one mark left is "held"; the refused claims added none.
    EXPECT_EQ(fx.backend->busy_instances.lock()->size(), 1u);
    fx.backend->storage_maintenance = false;
    EXPECT_TRUE(mark_instance_busy(fx.backend, "never-used").has_value());
}

TEST(BusyMarks, FixedOperationNamesAndInstanceIdsAreSeparateKeys) {
    LongOpsBackend fx;
    auto creating = mark_instance_busy(fx.backend, kCreateInstanceKey);
    ASSERT_TRUE(creating.has_value());
    expect_in_use(mark_instance_busy(fx.backend, kCreateInstanceKey));
    EXPECT_TRUE(mark_instance_busy(fx.backend, "pack").has_value());
    EXPECT_TRUE(mark_instance_busy(fx.backend, kModpackInstallKey).has_value());
}

// An operation that holds a mark and leaves in one of several ways.
Result<int> operation(const std::shared_ptr<Backend>& backend, int way) {
    // From here the guard is a local object, so each return below releases the mark through its
    // destructor.
    InstanceBusyGuard guard = PELLIX_TRY(mark_instance_busy(backend, "pack"));
    if (way == 0) return std::unexpected(BackendError("filesystem", "early failure"));
    if (way == 1) {
        guard.cancel_flag().set();
        return std::unexpected(cancelled_error());
    }
    // Leaves through the early return inside PELLIX_TRY, the least visible way out of the
    // function.
    if (way == 2) PELLIX_TRY(Result<void>(std::unexpected(BackendError("metadata", "nested failure"))));
    return 7;
}

TEST(BusyMarks, TheMarkIsReleasedOnEveryWayOut) {
    LongOpsBackend fx;
    // Ways 0, 1 and 2 fail at their own line; way 3 matches none of the conditions and reaches
    // return 7.
    for (int way = 0; way < 4; ++way) {
        const auto result = operation(fx.backend, way);
        EXPECT_EQ(result.has_value(), way == 3) << way;
        EXPECT_FALSE(has_busy_marks(*fx.backend)) << way;
    }

    auto guard = mark_instance_busy(fx.backend, "pack");
    ASSERT_TRUE(guard.has_value());
    // The mark moves with the guard. Releasing the emptied one must do nothing, or the key would
    // become free while moved still holds it.
    InstanceBusyGuard moved = std::move(*guard);
    EXPECT_FALSE(guard->holds());
    release_instance_busy(*guard);
    EXPECT_TRUE(has_busy_marks(*fx.backend)) << "a moved-from guard releases nothing";
    release_instance_busy(moved);
    // The second release meets a guard that holds nothing and has no effect.
    release_instance_busy(moved);
    EXPECT_FALSE(has_busy_marks(*fx.backend));
}

TEST(BusyMarks, OneOperationPerInstanceAtATime) {
    LongOpsBackend fx;
    std::atomic<int> inside{0};
    std::atomic<int> most_inside{0};
    std::atomic<int> claims{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                auto guard = mark_instance_busy(fx.backend, "pack");
                // A refused claim is simply skipped, so claims counts successes and may stay well
                // below 8 * 300 = 2400.
                if (!guard) continue;
                ++claims;
                // The counter goes up after the claim and down before the guard is destroyed. Two
                // overlapping holders would therefore make now reach 2.
                const int now = ++inside;
                int seen = most_inside.load();
                // Raises the maximum without a lock. A failed exchange reloads seen, and the loop
                // ends once another thread has stored a value at least as high.
                while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {
                }
                // Gives other threads a chance to try their claim while this one holds the mark.
                std::this_thread::yield();
                --inside;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_GT(claims.load(), 0);
    EXPECT_EQ(most_inside.load(), 1);
    EXPECT_FALSE(has_busy_marks(*fx.backend));
}

TEST(BusyMarks, CancellingThroughTheMarkStopsTheTaskThatRunsUnderIt) {
    LongOpsBackend fx;
    auto guard = mark_instance_busy(fx.backend, "pack");
    ASSERT_TRUE(guard.has_value());
    // The task receives the guard's flag, which is the link that makes a cancel by key reach the
    // work.
    auto context =
        start_task(fx.backend, "pack", "install", "Pack", "pack", &fx.backend->events, guard->cancel_flag());
    ASSERT_TRUE(context.has_value());

    // The work waits between steps on the shared flag, as a download or copy does.
    std::atomic<int> steps{0};
    std::thread work([&, ctx = *context] {
        // wait_for serves as both pause and test: it returns false after a millisecond without a
        // cancel, and true ends the loop.
        while (!ctx->cancel_flag.wait_for(std::chrono::milliseconds(1))) {
            ++steps;
            emit_progress(*ctx, "download_files", "running", "");
        }
        finish_task(*ctx, check_task_cancelled(*ctx));
    });
    // Waits until three steps are done, so the cancel hits work that is under way and not a task
    // that never began.
    while (steps.load() < 3)
        std::this_thread::yield();
    busy_cancel_flag(*fx.backend, "pack")->set();
    work.join();

    const auto task = find_task(*fx.backend, (*context)->task_id);
    ASSERT_TRUE(task.has_value());
    EXPECT_EQ(task->status, TaskStatus::cancelled);
    ASSERT_TRUE(task->error.has_value());
    EXPECT_EQ(task->error->code, "cancelled");
}

}  // namespace
}  // namespace pellix::core

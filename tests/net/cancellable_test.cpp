/*
 * Exercises run_cancellable on a four-thread pool and pins down when a set flag wins over the
 * operation's own result. The caller's flag is the fixture's cancel, while the operation is handed
 * a flag through which it learns that it was abandoned. Two tests step a FakeClock by hand and
 * wait for the operation to start before they set cancel; the rest run on real time.
 */
#include "net/cancellable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "support/fake_clock.h"

namespace pellix::net {
namespace {

using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so a flag set in one test does not carry over
// into the next.
class RunCancellableTest : public ::testing::Test {
  protected:
    core::ThreadPool pool{"test", 4};
    core::CancelFlag cancel;
};

TEST_F(RunCancellableTest, FlagSetBeforehandNeverStartsTheOperation) {
    std::atomic<int> runs{0};
    cancel.set();
    const auto result = run_cancellable(cancel, pool, [&](const core::CancelFlag&) -> core::Result<int> {
        ++runs;
        return 1;
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), core::cancelled_error());
    // An operation queued by mistake could start after the call has returned, so the counter is
    // read only after a pause.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(runs.load(), 0);
}

TEST_F(RunCancellableTest, PassesTheOperationsOutputThrough) {
    const auto value = run_cancellable(
        cancel, pool,
        [](const core::CancelFlag&) -> core::Result<std::string> { return std::string("manifest"); });
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, "manifest");

    const auto error = run_cancellable(cancel, pool, [](const core::CancelFlag&) -> core::Result<void> {
        return std::unexpected(core::BackendError("http_503", "Service unavailable"));
    });
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().code, "http_503");
}

TEST_F(RunCancellableTest, CancelWhileRunningEndsWithinOneTickAndAbandonsTheOperation) {
    // The promise moves into the operation, which can outlive the run_cancellable call that
    // abandoned it; only the future stays here.
    std::promise<void> abandoned_seen;
    auto seen = abandoned_seen.get_future();
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancel.set();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto result = run_cancellable(
        cancel, pool,
        [done = std::move(abandoned_seen)](const core::CancelFlag& abandoned) mutable -> core::Result<int> {
            // A request that would hang for a minute unless abandoned.
            const bool stopped = abandoned.wait_for(60s);
            if (stopped) done.set_value();
            return 7;
        });
    const auto elapsed = std::chrono::steady_clock::now() - started;
    canceller.join();

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "cancelled");
    EXPECT_EQ(result.error().message, "Operation cancelled");
    // Set after 100 ms, noticed at the next 150 ms tick; generous room for a loaded machine.
    EXPECT_GE(elapsed, 100ms);
    // With the 150 ms tick this bound is 650 ms, far below the 60 s the operation would otherwise
    // wait.
    EXPECT_LT(elapsed, 100ms + kCancelPollInterval + 400ms);
    EXPECT_EQ(seen.wait_for(5s), std::future_status::ready) << "the operation was told to stop";
}

TEST_F(RunCancellableTest, CancelIsOnlyNoticedAtATick) {
    testing::FakeClock clock;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    core::Result<int> result = 0;
    // The runner writes the plain result variable, so the test reads it only after join; finished
    // is atomic because it is polled earlier.
    std::thread runner([&] {
        result = run_cancellable(
            cancel, pool,
            [&started](const core::CancelFlag& abandoned) -> core::Result<int> {
                started = true;
                abandoned.wait_for(60s);
                return 7;
            },
            clock);
        finished = true;
    });
    while (!started)
        std::this_thread::sleep_for(1ms);
    cancel.set();
    // At 100 ms the 150 ms tick is still ahead; the later 60 ms bring the clock to 160 ms and past
    // it.
    clock.advance(100ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(finished) << "no tick has passed yet";

    clock.advance(60ms);
    for (int i = 0; i < 2000 && !finished; ++i)
        std::this_thread::sleep_for(1ms);
    runner.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "cancelled");
}

TEST_F(RunCancellableTest, OperationFinishingBeforeTheNextTickKeepsItsResult) {
    testing::FakeClock clock;
    std::promise<void> release;
    // A shared_future can be copied into the operation, whereas a plain future would make the
    // lambda move-only.
    auto released = release.get_future().share();
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    core::Result<int> result = 0;
    std::thread runner([&] {
        result = run_cancellable(
            cancel, pool,
            [released, &started](const core::CancelFlag&) -> core::Result<int> {
                started = true;
                released.wait();
                return 42;
            },
            clock);
        finished = true;
    });
    while (!started)
        std::this_thread::sleep_for(1ms);
    // The flag is set before the operation is released, but the clock never advances, so no tick
    // notices it and 42 is returned.
    cancel.set();
    release.set_value();
    for (int i = 0; i < 2000 && !finished; ++i)
        std::this_thread::sleep_for(1ms);
    runner.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 42);
}

TEST_F(RunCancellableTest, KeepsWaitingAcrossTicksWithoutRestarting) {
    std::atomic<int> runs{0};
    const auto result = run_cancellable(cancel, pool, [&](const core::CancelFlag&) -> core::Result<int> {
        ++runs;
        // The 400 ms span the ticks at 150 and 300 ms, and neither may start the operation again.
        std::this_thread::sleep_for(400ms);
        return 3;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 3);
    EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace pellix::net

/*
 * Runs cancellation flags and a bounded thread pool against real threads. The flag tests pair a
 * waiter with a setter thread or a fake clock, then look at the error that a set flag gives. The
 * pool tests hold tasks on a latch to count running threads, and hand a list of slots to
 * share_work to see which threads drained it.
 */
#include "core/runtime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_clock.h"

using namespace std::chrono_literals;
using pellix::core::BackendError;
using pellix::core::CancelFlag;
using pellix::core::ThreadPool;

TEST(CancelFlag, CopiesShareOneFlagAndSetWakesAWaiter) {
    CancelFlag flag;
    CancelFlag copy = flag;
    EXPECT_TRUE(copy.same_as(flag));
    EXPECT_FALSE(copy.is_set());

    // The wait may last 10 s but the test must end within 5 s, so a wait that ran to its limit
    // before seeing the flag would fail here.
    const auto started = std::chrono::steady_clock::now();
    std::thread setter([flag] {
        std::this_thread::sleep_for(20ms);
        flag.set();
    });
    EXPECT_TRUE(copy.wait_for(10s));
    setter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(flag.is_set());
}

TEST(CancelFlag, WaitEndsAtTheDeadlineOfTheGivenClock) {
    pellix::testing::FakeClock clock;
    CancelFlag flag;
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        EXPECT_FALSE(flag.wait_for(5s, clock));
        done = true;
    });
    // Lets the waiter enter its wait first: an advance made before that would not count towards
    // its five fake seconds.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(done.load());  // no fake time has passed yet
    clock.advance(5s);
    waiter.join();
    EXPECT_TRUE(done.load());
}

BackendError sign_in_cancelled() {
    return BackendError("auth_cancelled", "Sign-in cancelled");
}

TEST(CancelFlag, CheckFailsOnlyOnceSetWithTheCancelledRecordOrTheCallersOwn) {
    CancelFlag flag;
    EXPECT_TRUE(flag.check().has_value());
    EXPECT_TRUE(flag.check(sign_in_cancelled).has_value());
    flag.set();
    const auto plain = flag.check();
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error(), pellix::core::cancelled_error());
    EXPECT_EQ(plain.error().code, "cancelled");
    EXPECT_EQ(plain.error().stage, "cancelled");
    EXPECT_EQ(plain.error().message, "Operation cancelled");
    // A fresh copy already reads as set, while the error record comes from the call, so one flag
    // can give different errors to different callers.
    const auto own = CancelFlag(flag).check(sign_in_cancelled);
    ASSERT_FALSE(own.has_value());
    EXPECT_EQ(own.error(), sign_in_cancelled());
}

TEST(ThreadPool, GrowsWhileTasksBlockAndStopsAtItsBound) {
    ThreadPool pool("test", 3);
    std::latch release(1);
    std::atomic<int> running{0};
    for (int i = 0; i < 5; ++i) {
        pool.post([&] {
            ++running;
            release.wait();
        });
    }
    // Polls for at most 200 × 5 ms, about one second. Three tasks then hold the three threads on
    // the latch and two stay queued.
    for (int i = 0; i < 200 && running.load() < 3; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(running.load(), 3);
    EXPECT_EQ(pool.thread_count(), 3u);
    release.count_down();
    auto last = pool.spawn([] { return 42; });
    EXPECT_EQ(last.get(), 42);
    // The future speaks for its own task only, so the two queued tasks are awaited through the
    // counter.
    for (int i = 0; i < 200 && running.load() < 5; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(running.load(), 5);
}

TEST(ThreadPool, SpawnCarriesExceptionsToTheFuture) {
    ThreadPool pool("test", 2);
    auto future = pool.spawn([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(future.get(), std::runtime_error);
}

// A drain over `items` slots that counts which runs took part.
struct SharedItems {
    explicit SharedItems(std::size_t items) : done(items) {}
    // The atomic increment gives each slot to exactly one run. A run stops on its first index past
    // the end, so 200 slots and four runs leave next at 204.
    void drain() {
        const auto id = std::this_thread::get_id();
        for (std::size_t i = next++; i < done.size(); i = next++) {
            // Stretches the work so that other threads have time to join before the slots run out.
            std::this_thread::sleep_for(1ms);
            done[i].store(true);
            std::lock_guard lock(mutex);
            if (std::find(runners.begin(), runners.end(), id) == runners.end()) runners.push_back(id);
        }
    }
    bool all_done() const {
        return std::all_of(done.begin(), done.end(), [](const std::atomic<bool>& d) { return d.load(); });
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::atomic<bool>> done;
    std::mutex mutex;
    // Holds each thread once, and only after it finished a slot; a run that got no slot leaves no
    // trace. Guarded by mutex while runs are active.
    std::vector<std::thread::id> runners;
};

TEST(ThreadPool, SharedWorkRunsOnTheCallerAndHelpersAndIsDoneWhenTheCallReturns) {
    ThreadPool pool("test", 4);
    SharedItems items(200);
    pool.share_work(3, [&] { items.drain(); });
    EXPECT_TRUE(items.all_done());
    EXPECT_GT(items.runners.size(), 1u) << "the pool's threads helped";
    EXPECT_NE(std::find(items.runners.begin(), items.runners.end(), std::this_thread::get_id()),
              items.runners.end());
}

TEST(ThreadPool, SharedWorkFromATaskOfTheSameFullPoolNeverWaitsForAHelperThatDidNotStart) {
    // The spawned task occupies the only thread, so none of the three helpers can start and the
    // task must drain all 20 slots itself.
    ThreadPool pool("test", 1);
    SharedItems items(20);
    auto shared = pool.spawn([&] { pool.share_work(3, [&] { items.drain(); }); });
    ASSERT_EQ(shared.wait_for(20s), std::future_status::ready) << "waited on its own full pool";
    shared.get();
    EXPECT_TRUE(items.all_done());
    // The helpers the pool starts afterwards find the work closed and leave it alone.
    pool.spawn([] {}).get();
    EXPECT_EQ(items.runners.size(), 1u);
}

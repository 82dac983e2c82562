#include "core/runtime.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "support/fake_clock.h"

using namespace std::chrono_literals;
using pellix::core::CancelFlag;
using pellix::core::ThreadPool;

TEST(CancelFlag, CopiesShareOneFlagAndSetWakesAWaiter) {
    CancelFlag flag;
    CancelFlag copy = flag;
    EXPECT_TRUE(copy.same_as(flag));
    EXPECT_FALSE(copy.is_set());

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
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(done.load());  // no fake time has passed yet
    clock.advance(5s);
    waiter.join();
    EXPECT_TRUE(done.load());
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
    for (int i = 0; i < 200 && running.load() < 3; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(running.load(), 3);
    EXPECT_EQ(pool.thread_count(), 3u);
    release.count_down();
    auto last = pool.spawn([] { return 42; });
    EXPECT_EQ(last.get(), 42);
    for (int i = 0; i < 200 && running.load() < 5; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(running.load(), 5);
}

TEST(ThreadPool, SpawnCarriesExceptionsToTheFuture) {
    ThreadPool pool("test", 2);
    auto future = pool.spawn([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(future.get(), std::runtime_error);
}

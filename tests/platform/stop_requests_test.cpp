#include "platform/stop_requests.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace pellix::platform;

// Every test runs in a process of its own, so holding the requests here changes no other test.
TEST(StopRequests, AHeldRequestReachesOnlyTheWaitingThread) {
    hold_stop_requests();
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        wait_for_stop_request();
        woke = true;
    });
    // Sent to the whole process: without the hold it would end the test program here.
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    waiter.join();
    EXPECT_TRUE(woke);
}

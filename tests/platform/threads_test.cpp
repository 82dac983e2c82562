#include "platform/threads.h"

#include <pthread.h>

#include <array>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace pellix::platform;

TEST(RunOnThreadWithStack, RunsTheBodyOnANamedThreadWithTheStackAskedFor) {
    constexpr std::size_t kStack = 8u * 1024 * 1024;
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ran_on;
    std::size_t stack = 0;
    std::array<char, 16> name{};

    auto ran = run_on_thread_with_stack(kStack, "pellix-a-rather-long-name", [&] {
        ran_on = std::this_thread::get_id();
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        pthread_getname_np(pthread_self(), name.data(), name.size());
    });
    ASSERT_TRUE(ran) << ran.error().text;
    EXPECT_NE(ran_on, std::thread::id());
    EXPECT_NE(ran_on, caller);
    EXPECT_GE(stack, kStack);
    EXPECT_EQ(std::string(name.data()), "pellix-a-rather") << "the first 15 bytes";
}

TEST(RunOnThreadWithStack, ReportsAThreadTheSystemCannotStartWithoutRunningTheBody) {
    bool ran = false;
    auto started = run_on_thread_with_stack(1, "tiny", [&] { ran = true; });
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().os_error, EINVAL);
    EXPECT_FALSE(ran);
}

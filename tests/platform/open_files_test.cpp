#include "platform/open_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

using namespace pellix::platform;

namespace {

// Opens /dev/null until `count` are open or the system refuses; returns how many it got.
int open_many(int count, std::vector<int>& held) {
    for (int i = 0; i < count; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return i;
        held.push_back(fd);
    }
    return count;
}

}  // namespace

TEST(RaiseOpenFileLimit, LiftsALowSoftLimitToTheHardOne) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max != RLIM_INFINITY && original.rlim_max < 1024) GTEST_SKIP() << "hard limit too low";
    rlimit low = original;
    low.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    std::vector<int> held;
    EXPECT_LT(open_many(600, held), 600) << "the low limit holds before the raise";
    EXPECT_EQ(raise_open_file_limit(), static_cast<std::uint64_t>(original.rlim_max));
    EXPECT_EQ(open_many(600, held), 600);

    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, original.rlim_max);
    EXPECT_EQ(now.rlim_max, original.rlim_max);
    // A second call changes nothing.
    EXPECT_EQ(raise_open_file_limit(), static_cast<std::uint64_t>(original.rlim_max));

    for (const int fd : held)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
}

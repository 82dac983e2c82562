/*
 * Lowers the soft limit on open files, raises it again through raise_open_file_limit, and shows
 * the effect by really opening descriptors. It then starts a shell to see which limit a child
 * process gets. The limit belongs to the whole process, so the order matters: lower, raise, spawn,
 * then close and restore.
 */
#include "platform/open_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"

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
    // The test ends up holding up to 128 + 600 = 728 descriptors, which a hard limit under 1024
    // might not leave room for.
    if (original.rlim_max != RLIM_INFINITY && original.rlim_max < 1024) GTEST_SKIP() << "hard limit too low";
    rlimit low = original;
    // Only the soft limit drops. A lowered hard limit could not be raised again without privilege.
    low.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    std::vector<int> held;
    EXPECT_LT(open_many(600, held), 600) << "the low limit holds before the raise";
    EXPECT_EQ(raise_open_file_limit(), static_cast<std::uint64_t>(original.rlim_max));
    // The descriptors from the first attempt are still held, so these 600 come on top of them.
    EXPECT_EQ(open_many(600, held), 600);

    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, original.rlim_max);
    EXPECT_EQ(now.rlim_max, original.rlim_max);
    // A second call changes nothing.
    EXPECT_EQ(raise_open_file_limit(), static_cast<std::uint64_t>(original.rlim_max));

    // A started program gets the limit the process started with back.
    EXPECT_EQ(started_open_file_limit(), 128u);
    SpawnOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "ulimit -n"};
    auto child = ChildProcess::spawn(options);
    ASSERT_TRUE(child.has_value()) << child.error().text;
    const UniqueFd out = child->take_stdout();
    std::string said;
    char buffer[64];
    // Reads until the shell exits and its end of the pipe closes, so the output is complete before
    // it is compared.
    for (ssize_t got; (got = ::read(out.get(), buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    EXPECT_TRUE(child->wait().has_value());
    EXPECT_EQ(said, "128\n");

    for (const int fd : held)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
}

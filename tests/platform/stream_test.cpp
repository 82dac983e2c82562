#include "platform/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

using namespace pellix::platform;
using namespace std::chrono_literals;

namespace {

struct TestPipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

TestPipe make_pipe(int flags = 0) {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC | flags), 0);
    return TestPipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void put(const UniqueFd& fd, std::string_view bytes) {
    ASSERT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

}  // namespace

TEST(ReadStream, WaitsOnANonBlockingPipeUntilBytesArriveThenSeesTheEnd) {
    TestPipe pipe = make_pipe(O_NONBLOCK);
    std::thread writer([&] {
        std::this_thread::sleep_for(50ms);
        put(pipe.write_end, "late");
        pipe.write_end.reset();
    });
    std::array<char, 16> buffer{};
    auto got = read_stream(pipe.read_end, buffer);
    writer.join();
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(std::string_view(buffer.data(), *got), "late");
    EXPECT_EQ(*read_stream(pipe.read_end, buffer), 0u);
}

TEST(WaitReadable, TellsWhichStreamsHaveBytesOrHaveEnded) {
    TestPipe quiet = make_pipe();
    TestPipe busy = make_pipe();
    TestPipe ended = make_pipe();
    ended.write_end.reset();
    put(busy.write_end, "x");

    const std::array<const UniqueFd*, 4> streams{&quiet.read_end, &busy.read_end, &ended.read_end, nullptr};
    auto ready = wait_readable(streams, 1000ms);
    ASSERT_TRUE(ready);
    EXPECT_EQ(*ready, (std::vector<bool>{false, true, true, false}));

    const std::array<const UniqueFd*, 1> only_quiet{&quiet.read_end};
    const auto started = std::chrono::steady_clock::now();
    ready = wait_readable(only_quiet, 30ms);
    ASSERT_TRUE(ready);
    EXPECT_EQ(*ready, std::vector<bool>{false});
    EXPECT_GE(std::chrono::steady_clock::now() - started, 25ms);
}

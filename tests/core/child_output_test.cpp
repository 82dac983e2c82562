/*
 * Runs the output pump against real pipes and checks the lines that come out of its channel. Bytes
 * written to a pipe are read by the pump, split at line feeds, decoded, redacted, shortened and
 * sent through a bounded channel to the test. The pump ends at end of stream, on a read error,
 * when the receiver closes or when its stop pipe closes; ending closes both its pipe end and its
 * sender, which the tests see as POLLERR and as nullopt. The last tests use the channel alone and
 * fix the behaviour the pump relies on: queued values survive a close, and a full channel blocks
 * the sender.
 */
#include "core/child_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/channel.h"

using namespace std::chrono_literals;
using pellix::core::kLineTruncatedMarker;
using pellix::core::make_channel;
using pellix::core::pump_child_output;
using pellix::platform::UniqueFd;

namespace {

// Owns both ends. A test moves one end into the pump and keeps the other, and the stream ends once
// the write end is closed.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe make_pipe() {
    // pipe2 fills index 0 with the reading end and index 1 with the writing end, which is the
    // order of the Pipe fields.
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void write_all(int fd, std::string_view bytes) {
    // write may take fewer bytes than offered, so the view is advanced by n until nothing is left.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        ASSERT_GT(n, 0);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Feeds `input` through a real pipe into a pump and collects every line it sends.
std::vector<std::string> pump_lines(std::string_view input, std::vector<std::string> secrets = {}) {
    auto pipe = make_pipe();
    // With room for four lines, longer input makes the pump wait for the receiving loop below.
    auto channel = make_channel<std::string>(4);
    std::thread pump(pump_child_output, std::move(pipe.read), std::move(channel.sender), std::move(secrets));
    // Writing needs its own thread: 70000 bytes can exceed what the pipe holds, and the write
    // would then block before anyone receives. The thread also owns the write end, so its finish
    // closes the pipe and ends the stream.
    std::thread writer([input, fd = std::move(pipe.write)] { write_all(fd.get(), input); });
    std::vector<std::string> lines;
    // Ends when the pump drops its sender and the queue is empty. Joining before this loop could
    // hang on a full channel.
    while (auto line = channel.receiver.receive())
        lines.push_back(std::move(*line));
    writer.join();
    pump.join();
    return lines;
}

TEST(PumpChildOutput, SplitsLinesAndStripsCarriageReturnsBeforeLineFeeds) {
    // All carriage returns directly before a line feed go, so "two\r\r\n" gives "two". The last
    // text has no line feed and keeps its "\r".
    EXPECT_EQ(pump_lines("one\r\ntwo\r\r\n\nlast\r"), (std::vector<std::string>{"one", "two", "", "last\r"}));
    EXPECT_EQ(pump_lines("only line"), (std::vector<std::string>{"only line"}));
    EXPECT_TRUE(pump_lines("").empty());
}

TEST(PumpChildOutput, TruncatesLinesBeyond65536BytesAndMarksThem) {
    // Two limits act here. Lines are sent with at most 8192 characters, but the marker is added
    // only beyond 65536 bytes: 65536 bytes give the plain cut, 65537 the cut plus the marker.
    const std::string cut(8192, 'x');
    const std::string marked = cut + std::string(kLineTruncatedMarker);
    EXPECT_EQ(pump_lines(std::string(70000, 'x') + "\nnext\n"), (std::vector<std::string>{marked, "next"}));
    EXPECT_EQ(pump_lines(std::string(65536, 'x') + "\n"), (std::vector<std::string>{cut}));
    EXPECT_EQ(pump_lines(std::string(65537, 'x') + "\n"), (std::vector<std::string>{marked}));
    // The unterminated last line is marked too.
    EXPECT_EQ(pump_lines(std::string(70000, 'x')), (std::vector<std::string>{marked}));
}

TEST(PumpChildOutput, DecodesWholeLinesAndReplacesInvalidUtf8) {
    // The two bytes of the last character sit at offsets 4095 and 4096, so a reader working in
    // 4096-byte pieces would split it. Decoding has to wait for the whole line.
    const std::string split = std::string(4095, 'a') + "\xc3\xa9";
    EXPECT_EQ(pump_lines(split + "\n"), (std::vector<std::string>{split}));
    // The lone \xff and the unfinished \xe2\x82 become one replacement character each. The
    // literals are split because a following b would be read as part of the hex escape.
    EXPECT_EQ(pump_lines("a\xff"
                         "b\xe2\x82\n"),
              (std::vector<std::string>{"a\xef\xbf\xbd"
                                        "b\xef\xbf\xbd"}));
}

TEST(PumpChildOutput, RedactsKnownSecretsAndPatternsAndCutsTo8192Characters) {
    // The eight-character secret stays in the output while the nine-character one is replaced,
    // which also shows that the shorter prefix does not break up the longer match.
    const std::vector<std::string> secrets = {"abcdefgh", "abcdefghi"};
    std::string wide;
    for (int i = 0; i < 9000; ++i)
        wide += "\xc3\xa9";
    const auto lines = pump_lines("abcdefgh abcdefghi\nAuthorization: Bearer x\n" + wide + "\n", secrets);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "abcdefgh <redacted>");
    EXPECT_EQ(lines[1], "Authorization: <redacted>");
    // The cut counts characters, not bytes: 8192 two-byte characters are 16384 bytes. The whole
    // line has 18000 bytes, below 65536, so no marker follows.
    EXPECT_EQ(lines[2], wide.substr(0, 2 * 8192));
}

// True when the reading end of the pipe behind `write_end` has been closed.
bool reader_gone(int write_end) {
    // On Linux, poll reports POLLERR for a pipe's write end once no reader is left. The timeout of
    // 0 makes this a check without waiting.
    pollfd probe{write_end, POLLOUT, 0};
    return ::poll(&probe, 1, 0) == 1 && (probe.revents & POLLERR) != 0;
}

TEST(PumpChildOutput, StopsAtOnceWhenTheReceiverClosesWhileItWaitsForRoom) {
    auto pipe = make_pipe();
    // With room for one line, "b" fills the channel after "a" is taken and the pump has to wait
    // with "c".
    auto channel = make_channel<std::string>(1);
    auto done = std::async(std::launch::async, pump_child_output, std::move(pipe.read),
                           std::move(channel.sender), std::vector<std::string>{});
    write_all(pipe.write.get(), "a\nb\nc\n");
    EXPECT_EQ(channel.receiver.receive(), "a");
    std::this_thread::sleep_for(50ms);  // let the pump fill the channel and wait for room
    channel.receiver.close();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(reader_gone(pipe.write.get()));
}

TEST(PumpChildOutput, StopsWhenTheReceiverHasGoneEvenThoughTheStreamStaysOpen) {
    auto pipe = make_pipe();
    auto channel = make_channel<std::string>(8);
    // Closed before the pump starts and with nothing ever written, so the pump has to notice the
    // loss without a line to send or an end of stream.
    channel.receiver.close();
    auto done = std::async(std::launch::async, pump_child_output, std::move(pipe.read),
                           std::move(channel.sender), std::vector<std::string>{});
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(reader_gone(pipe.write.get()));
}

TEST(PumpChildOutput, StopsWhenItsStopPipeClosesThoughTheChildStillHoldsTheStream) {
    auto pipe = make_pipe();
    auto stop = make_pipe();
    auto channel = make_channel<std::string>(8);
    // The stop pipe's reading end is passed by reference and stays owned by the test. It is
    // declared before done, whose destructor waits for the pump, so it outlives the pump.
    auto done = std::async(std::launch::async, pellix::core::pump_child_output_until, std::cref(stop.read),
                           std::move(pipe.read), std::move(channel.sender), std::vector<std::string>{});
    write_all(pipe.write.get(), "whole\npart");
    EXPECT_EQ(channel.receiver.receive(), "whole");
    EXPECT_EQ(done.wait_for(100ms), std::future_status::timeout) << "the stream is still open";
    // Nothing is written to the stop pipe; closing its write end is the signal.
    stop.write.reset();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    // Text without a line feed is held back until the end, then sent as the last line, also when
    // the end comes from the stop pipe.
    EXPECT_EQ(channel.receiver.receive(), "part");
    EXPECT_EQ(channel.receiver.receive(), std::nullopt);
    EXPECT_TRUE(reader_gone(pipe.write.get()));
}

TEST(PumpChildOutput, TreatsAReadErrorAsTheEndOfTheStream) {
    auto pipe = make_pipe();
    auto channel = make_channel<std::string>(8);
    // Reading the writing end of a pipe fails at once.
    std::thread pump(pump_child_output, std::move(pipe.write), std::move(channel.sender),
                     std::vector<std::string>{});
    EXPECT_EQ(channel.receiver.receive(), std::nullopt);
    pump.join();
}

TEST(PumpChildOutput, WaitsOnANonBlockingStream) {
    auto pipe = make_pipe();
    // An empty non-blocking pipe makes read fail with EAGAIN. The pump must wait for data then,
    // and not end as it does for other read errors.
    ASSERT_EQ(::fcntl(pipe.read.get(), F_SETFL, O_NONBLOCK), 0);
    auto channel = make_channel<std::string>(8);
    std::thread pump(pump_child_output, std::move(pipe.read), std::move(channel.sender),
                     std::vector<std::string>{});
    // Gives the pump time to meet the empty stream before the line arrives.
    std::this_thread::sleep_for(20ms);
    write_all(pipe.write.get(), "late\n");
    pipe.write.reset();
    EXPECT_EQ(channel.receiver.receive(), "late");
    EXPECT_EQ(channel.receiver.receive(), std::nullopt);
    pump.join();
}

TEST(BoundedChannel, HandsOverQueuedValuesAfterTheSenderClosed) {
    auto channel = make_channel<int>(2);
    EXPECT_TRUE(channel.sender.send(1));
    EXPECT_TRUE(channel.sender.send(2));
    channel.sender.close();
    // A send after the close is refused, and the two values already queued stay available.
    EXPECT_FALSE(channel.sender.send(3));
    EXPECT_EQ(channel.receiver.receive(), 1);
    EXPECT_EQ(channel.receiver.receive(), 2);
    EXPECT_EQ(channel.receiver.receive(), std::nullopt);
}

TEST(BoundedChannel, FullChannelHoldsTheSenderBackUntilThereIsRoom) {
    auto channel = make_channel<int>(1);
    ASSERT_TRUE(channel.sender.send(1));
    auto second = std::async(std::launch::async, [&] { return channel.sender.send(2); });
    // A timeout means the send is still waiting; the receive below makes the room that lets it
    // finish.
    EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(channel.receiver.receive(), 1);
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(second.get());
    EXPECT_EQ(channel.receiver.receive(), 2);
}

TEST(BoundedChannel, DroppingTheReceiverFailsAWaitingSender) {
    auto channel = make_channel<int>(1);
    ASSERT_TRUE(channel.sender.send(1));
    auto second = std::async(std::launch::async, [&] { return channel.sender.send(2); });
    EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
    { auto gone = std::move(channel.receiver); }
    // Moving the receiver into a local and letting it go must wake the waiting send, which then
    // reports false for the value that was not delivered.
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(second.get());
}

}  // namespace

// The test harness's event sink: the waits that tests of work on other threads rely on.
#include "support/recording_event_sink.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using pellix::testing::RecordingEventSink;

TEST(RecordingEventSink, WaitForWakesWhenTheCountArrivesFromAnotherThread) {
    RecordingEventSink sink;
    // This event precedes the wait and counts towards the 2, so only the emit after the 20 ms
    // sleep completes it; the activity-task event must not count.
    sink.emit("instances-changed", "null");
    std::thread emitter([&] {
        std::this_thread::sleep_for(20ms);
        sink.emit("activity-task", "{}");
        sink.emit("instances-changed", "null");
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(sink.wait_for("instances-changed", 2, 20s));
    // 10 s is half the 20 s limit, so a wait that slept to its timeout instead of waking on
    // arrival fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // The thread uses the sink by reference, so it has to be joined before the sink leaves scope.
    emitter.join();
}

TEST(RecordingEventSink, WaitForGivesUpAtTheTimeoutAndSaysWhatArrived) {
    RecordingEventSink sink;
    sink.emit("instances-changed", "null");
    sink.emit("activity-task", "{}");
    sink.emit("activity-task", "{}");
    const auto started = std::chrono::steady_clock::now();
    const auto waited = sink.wait_for("instances-changed", 2, 50ms);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
    ASSERT_FALSE(waited);
    EXPECT_STREQ(waited.message(),
                 "saw 1 of 2 \"instances-changed\" events within 50 ms; recorded: instances-changed x1, "
                 "activity-task x2");
    EXPECT_STREQ(RecordingEventSink().wait_for("x", 1, 1ms).message(),
                 "saw 0 of 1 \"x\" events within 1 ms; recorded: nothing");
}

TEST(RecordingEventSink, WaitUntilChecksTheRecordedEventsOnEveryArrival) {
    RecordingEventSink sink;
    std::thread emitter([&] {
        for (int i = 0; i < 5; ++i)
            sink.emit("process-output-batch", R"({"lines":["line )" + std::to_string(i) + R"("]})");
    });
    // Nothing guarantees that the thread has emitted yet, and back() on an empty vector is
    // undefined, so the empty check comes first.
    const auto holds_last_line = [](const std::vector<pellix::testing::RecordedEvent>& events) {
        return !events.empty() && events.back().json()["lines"][0] == "line 4";
    };
    EXPECT_TRUE(sink.wait_until(holds_last_line, 20s));
    emitter.join();
    // After the join exactly five events are recorded, so this condition cannot come true and the
    // wait has to end by its timeout.
    EXPECT_FALSE(sink.wait_until([](const auto& events) { return events.size() > 5; }, 10ms));
}

}  // namespace

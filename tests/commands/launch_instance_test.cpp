/*
 * Checks the launch_instance command from its call to the exit of the game it starts. The fixture
 * replaces the launch step in the command options with one that counts its calls, can be held at a
 * gate and then starts a small Java program. SetUp creates the instance, the tests send commands
 * and read the answers, the recorded events and the backend's state, and TearDown stops a game
 * that a test left running. The counter and the gate are atomic because the launch step and the
 * test body use them from different threads.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../launch/fake_game.h"
#include "core/busy.h"
#include "core/tasks.h"
#include "dispatch_fixture.h"
#include "launch/supervision.h"

namespace {

using nlohmann::json;
using pellix::testing::CommandTest;
namespace core = pellix::core;
namespace launch = pellix::launch;
namespace testing = pellix::testing;

constexpr std::string_view kId = "7d444840-9dc0-11d1-b245-5ffdce74fad2";

// Launches with the javac-built fake game in place of the real launch core, which settles the
// account and builds the command line: the start, the output and the exit watchers are the real ones.
class LaunchInstanceTest : public CommandTest {
  protected:
    // A skip here keeps the test body from running, but GoogleTest still calls TearDown.
    void SetUp() override {
        const auto java = testing::find_on_path("java");
        if (!java) GTEST_SKIP() << "no java on PATH";
        // The path is copied into the lambda because the local optional ends with SetUp, while the
        // step runs later, when a test sends the command.
        options.launch_game =
            [this, java = *java](
                const std::shared_ptr<core::Backend>& shared, const core::Instance& instance,
                core::EventSink* app,
                const std::shared_ptr<core::OperationContext>& context) -> core::Result<std::uint32_t> {
            // Counted on entry, before the gate, so a count of 1 with the gate closed tells a test
            // that the launch is inside the step and no game has started.
            ++launches;
            core::emit_progress(*context, "launch", "running", instance.name);
            // The wait is cut into pieces of 20 ms because clearing hold_launch wakes nobody; the
            // loop has to look at it again.
            while (hold_launch && !context->cancel_flag.is_set())
                context->cancel_flag.wait_for(std::chrono::milliseconds(20));
            if (context->cancel_flag.is_set()) return std::unexpected(core::cancelled_error());
            const auto folder = PELLIX_TRY(core::resolve_instance_dir(*shared, instance.id));
            return launch::start_game(shared, launch::GameStart{instance,
                                                                "local-1",
                                                                java,
                                                                -1,
                                                                17,
                                                                {"-cp", testing::fake_game_classes().string(),
                                                                 "FakeGame", "--wait"},
                                                                folder,
                                                                {},
                                                                app});
        };
        // The request id becomes the id of the new instance, which is why the tests can address it
        // as kId.
        json args{{"name", "Fake"}, {"minecraft", "1.21.1"}, {"loader", "vanilla"}, {"requestId", kId}};
        ASSERT_TRUE(call("create_instance", args).ok);
    }

    void TearDown() override {
        // A failed ASSERT leaves the test body early, so the Java process may still be running at
        // this point.
        if (core::is_game_running(*backend, kId)) (void)launch::stop_instance(*backend, kId, true);
    }

    // Waits until a batch of the game's output holds `text`.
    bool wait_output(std::string_view text) {
        return events.wait_until(
            [&](const std::vector<testing::RecordedEvent>& recorded) {
                for (const auto& event : recorded)
                    if (event.name == "process-output-batch" && event.payload.find(text) != std::string::npos)
                        return true;
                return false;
            },
            kGameWait);
    }

    static constexpr std::chrono::seconds kGameWait{20};

    std::atomic<int> launches{0};
    std::atomic<bool> hold_launch{false};
};

TEST_F(LaunchInstanceTest, StartsTheGameWatchesItAndStopsIt) {
    // Creating the instance may already have sent this event, so the test compares with a count
    // taken now: n before the launch, n + 2 after it.
    const auto before_changes = events.named("instances-changed").size();
    const auto answer = call("launch_instance", {{"id", kId}});
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_GT(answer.json().get<std::uint32_t>(), 0u);
    EXPECT_EQ(events.named("instances-changed").size(), before_changes + 2);
    const json task = events.named("activity-task").back().json();
    EXPECT_EQ(task.value("kind", ""), "launch");
    EXPECT_EQ(task.value("status", ""), "completed");
    EXPECT_EQ(task.value("percent", 0.0), 100.0);
    EXPECT_EQ(backend->state.lock()->activity.back().kind, "game_launched");
    EXPECT_TRUE(wait_output("READY"));

    // The running game keeps the instance busy once the launch task has ended.
    EXPECT_EQ(code_of(call("launch_instance", {{"id", kId}})), "instance_in_use");
    EXPECT_EQ(code_of(call("prepare_instance", {{"id", kId}, {"repair", false}})), "instance_in_use");
    // Still 1 after the two refused commands: the second launch was turned away before it reached
    // the launch step.
    EXPECT_EQ(launches, 1);

    ASSERT_TRUE(launch::stop_instance(*backend, kId, false));
    // A watcher reports the exit, so the test waits for its event before it asks whether the game
    // still runs.
    EXPECT_TRUE(events.wait_for("process-exited", 1, kGameWait));
    EXPECT_FALSE(core::is_game_running(*backend, kId));
}

TEST_F(LaunchInstanceTest, TwoLaunchesAtOnceAreRefusedByTheBusyMark) {
    hold_launch = true;
    auto first = start("launch_instance", {{"id", kId}});
    // Without this wait the second call could get to the busy mark first, and the held launch
    // would be the one refused.
    ASSERT_TRUE(eventually([&] { return launches == 1; }));
    const auto second = call("launch_instance", {{"id", kId}});
    EXPECT_EQ(code_of(second), "instance_in_use");
    EXPECT_EQ(message_of(second), "This instance is already preparing or running");

    // Cancelling while the launch is still preparing ends it as cancelled with no game started.
    EXPECT_EQ(call("cancel_operation", {{"id", kId}}).text, "null");
    EXPECT_EQ(code_of(first->wait()), "cancelled");
    EXPECT_EQ(backend->state.lock()->activity.back().kind, "install_cancelled");
    EXPECT_FALSE(core::is_game_running(*backend, kId));
    EXPECT_FALSE(core::has_busy_marks(*backend));
    EXPECT_EQ(launches, 1);
}

TEST_F(LaunchInstanceTest, AnInstanceThatCannotBeLoadedGetsNoTask) {
    // SetUp may have left tasks in the list, so only an unchanged count shows that the refused
    // launches added none.
    const auto tasks = backend->tasks.lock()->size();
    EXPECT_FALSE(call("launch_instance", {{"id", "missing"}}).ok);
    EXPECT_FALSE(call("launch_instance", {{"id", "../x"}}).ok);
    EXPECT_EQ(backend->tasks.lock()->size(), tasks);
    EXPECT_EQ(launches, 0);
}

}  // namespace

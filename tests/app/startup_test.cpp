/*
 * Wires a whole program over a temporary data folder and a test network, then checks what wiring
 * cleans up, what it exposes and how it behaves once a host is attached. The order is wire,
 * attach, then window_ready, and shut_down at the end; tests stop at the step they need. Host
 * events, the shell and the dialogs are fakes owned by the fixture, and the program is given them
 * by attach. Commands go in through the invoke handler and their answers come back through a
 * recording responder.
 */
#include "app/startup.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_fakes.h"
#include "core/busy.h"
#include "platform/local_socket.h"
#include "presence/fake_discord.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"
#include "support/test_network.h"

namespace {

namespace fs = std::filesystem;
using pellix::app::Program;
using pellix::app::wire_program;
using pellix::testing::FakeShell;
using pellix::testing::RecordingEventSink;
using pellix::testing::RecordingResponder;

// A host's dialogs that no test here opens.
class NoDialogs final : public pellix::webview::DialogService, public pellix::core::DialogService {
  public:
    // One object implements both dialog interfaces, and these overrides satisfy whichever of the
    // two declares them. Each answer reads as a cancelled or declined dialog.
    std::optional<fs::path> pick_file(const pellix::webview::FileDialogOptions&) override { return {}; }
    std::vector<fs::path> pick_files(const pellix::webview::FileDialogOptions&) override { return {}; }
    std::optional<fs::path> pick_folder(const pellix::webview::FileDialogOptions&) override { return {}; }
    std::optional<fs::path> save_file(const pellix::webview::FileDialogOptions&) override { return {}; }
    void message(std::string_view, std::string_view) override {}
    bool confirm(std::string_view, std::string_view) override { return false; }
};

// Holds what a program is wired to. Members are destroyed after the test body's locals, so a
// program created in a test is gone before the fakes it was attached to.
class WireProgram : public ::testing::Test {
  protected:
    // Returns null after recording a failure, because EXPECT_TRUE does not stop the function.
    // Callers therefore assert on the pointer before using it.
    std::unique_ptr<Program> wire() {
        auto wired =
            wire_program({.data_dir = data, .network = std::make_shared<pellix::testing::TestNetwork>()});
        // The streamed text is evaluated only when the expectation fails, so error() is not called
        // on a successful result.
        EXPECT_TRUE(wired.has_value()) << pellix::core::debug_backend_error(wired.error());
        return wired ? std::move(*wired) : nullptr;
    }
    // The dialogs object is passed twice, once for each interface it implements.
    void attach(Program& program) { program.attach(shell, dialogs, dialogs, host_events); }

    // Must stay above the data path, whose initializer reads it; members are initialized in
    // declaration order.
    pellix::testing::TempDir dir;
    // Not named "Pellix": the test host keeps its data wherever it is told.
    const fs::path data = dir / "data";
    // Declared before the program of each test, so they outlive it.
    FakeShell shell;
    NoDialogs dialogs;
    RecordingEventSink host_events;
};

TEST_F(WireProgram, RemovesArgumentFilesThatAnEndedLauncherLeftBehind) {
    const fs::path stale =
        dir.write("data/temp/launch-3f2a9c1e-7b4d-4e8a-9c6f-1a2b3c4d5e6f.args", "\"token\"\n");
    // A file just written carries the current time, so it is moved three minutes back to pass for
    // a leftover.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(3));
    const auto program = wire();
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(fs::exists(stale));
    // The test wrote only under "temp", so this folder was made by wiring.
    EXPECT_TRUE(fs::is_directory(data / "instances"));
}

// A content change killed midway is settled before any command runs, and the work folders that
// operations killed midway left go.
TEST_F(WireProgram, SettlesAnInterruptedContentChangeBeforeAnyCommand) {
    // Relative to the instance folder, since the same text serves as a path on disk and as an
    // entry in the change record.
    const std::string work = ".pellix-content/change-0b6f1c2e-7d7a-4a53-9d55-3f0c6a3e9a01";
    dir.write("data/instances/pack/instance.json", "{}");
    dir.write("data/instances/pack/content.json", "{}");
    // State in the middle of a change: the mod has already been moved out of "mods" and exists
    // only under its aside name.
    dir.write("data/instances/pack/" + work + "/0-aside", "the mod");
    dir.write("data/instances/pack/.pellix-content/pack-update/4d3c/incoming/mods/new.jar", "staged");
    // The record lists each rename as it was done, from "mods/a.jar" to "0-aside". Settling runs
    // it backwards, so the file returns to its "from" path.
    dir.write("data/instances/pack/.pellix-content/change.json",
              nlohmann::json{{"work", work},
                             {"state_sha256", std::string(64, '0')},
                             {"renames", {{{"from", "mods/a.jar"}, {"to", work + "/0-aside"}}}}}
                  .dump());
    const auto program = wire();
    ASSERT_NE(program, nullptr);
    const fs::path folder = data / "instances/pack";
    // No "mods" folder exists in the instance beforehand, so putting the file back also has to
    // create it.
    EXPECT_EQ(pellix::testing::read_file(folder / "mods/a.jar"), "the mod");
    EXPECT_FALSE(fs::exists(folder / ".pellix-content/change.json"));
    EXPECT_FALSE(fs::exists(folder / work));
    EXPECT_FALSE(fs::exists(folder / ".pellix-content/pack-update"));
}

TEST_F(WireProgram, TheAssetScopeHoldsTheFixedFoldersOfTheGivenDataFolder) {
    const auto program = wire();
    ASSERT_NE(program, nullptr);
    struct Case {
        const char* path;
        bool allowed;
    };
    // The test creates none of these files, so the answers follow from the paths. The two under
    // "instances/one" show that an instance is opened for its screenshots and not as a whole.
    for (const auto [path, allowed] : std::initializer_list<Case>{{"wallpapers/wallpaper-a.webp", true},
                                                                  {"cache/icons/ab/icon.png", true},
                                                                  {"instances/one/screenshots/a.png", true},
                                                                  {"instances/one/options.txt", false},
                                                                  {"settings.json", false}})
        EXPECT_EQ(program->asset_scope()->allows((data / path).string()), allowed) << path;
}

TEST_F(WireProgram, BackendEventsReachTheHostOnlyOnceItIsAttached) {
    const auto program = wire();
    ASSERT_NE(program, nullptr);
    // Emitted with no host present, this event is dropped and not queued: after attach the sink
    // holds one event, "after".
    program->backend().events.emit("before", "1");
    attach(*program);
    program->backend().events.emit("after", "2");
    const auto events = host_events.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "after");
}

TEST_F(WireProgram, PageCallsReachTheDispatcherOnTheAttachedShell) {
    const auto program = wire();
    ASSERT_NE(program, nullptr);
    attach(*program);
    shell.composited = true;
    auto responder = std::make_shared<RecordingResponder>();
    // The handler's return value says whether the command name was accepted; the result itself
    // arrives later through the responder, hence the wait.
    ASSERT_TRUE(program->invoke_handler()(
        {"window_material_capabilities", nlohmann::json::object(), "main", responder}));
    const auto answer = responder->wait();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json()["supported"], nlohmann::json({"solid", "transparent"}));
    // An unknown name is refused by the return value alone, so nothing is waited for.
    EXPECT_FALSE(program->invoke_handler()({"not_a_command", nlohmann::json::object(), "main", responder}));
}

TEST_F(WireProgram, TheCloseGuardRefusesThroughTheHostWhileABusyMarkIsHeld) {
    const auto program = wire();
    ASSERT_NE(program, nullptr);
    attach(*program);
    // Fetched once and called twice, so the guard has to look at the busy marks at each call and
    // not when it is handed out.
    const auto close_requested = program->close_requested();
    // The temporary returned by lock() ends with this statement. The mark stays in the map, but
    // the lock is free again when the guard runs.
    program->backend().busy_instances.lock()->emplace("instance-1", pellix::core::CancelFlag());
    EXPECT_FALSE(close_requested());
    const auto refusals = host_events.named("backend-error");
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].json()["code"], "tasks_running");
    program->backend().busy_instances.lock()->clear();
    EXPECT_TRUE(close_requested());
}

TEST_F(WireProgram, TheWindowStartsThePresenceWorkerAndShutDownClearsTheActivity) {
    // Declared before the program so that it is still there to answer when the program goes away.
    // Its socket lies in the "run" folder passed to override_presence below.
    pellix::testing::FakeDiscord discord(dir / "run" / "discord-ipc-0");
    const auto program = wire();
    ASSERT_NE(program, nullptr);
    attach(*program);
    pellix::presence::PresenceConfig config = pellix::presence::load_presence_config();
    config.applicationId = "1234567890";
    // Has to come before window_ready, which starts the worker; otherwise the worker would start
    // with the real socket folders and configuration.
    program->override_presence({{dir / "run"}, pellix::platform::current_user_id()}, config);
    program->window_ready();

    auto responder = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(program->invoke_handler()(
        {"discord_presence_context",
         nlohmann::json{{"view", {{"kind", "home"}}}, {"preferences", nlohmann::json::object()}}, "main",
         responder}));
    EXPECT_TRUE(responder->wait().ok);
    // The connection is made on the worker, so the status is awaited for up to ten seconds. The
    // payload is JSON text, which is why the expected word carries its own quotes.
    ASSERT_TRUE(host_events.wait_until(
        [](const auto& events) {
            return std::ranges::any_of(events, [](const auto& event) {
                return event.name == "discord-presence-status" && event.payload == "\"connected\"";
            });
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(discord.wait_answered(2)) << "handshake and the first activity";
    EXPECT_EQ(discord.activities().back().payload["args"]["activity"]["details"], "On the home page");

    program->shut_down();
    // Read without waiting: the cleared activity must have reached the other side by the time
    // shut_down returns.
    EXPECT_TRUE(discord.activities().back().payload["args"]["activity"].is_null());
    EXPECT_EQ(host_events.named("discord-presence-status").back().payload, "\"disabled\"");
}

}  // namespace

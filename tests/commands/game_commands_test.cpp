/*
 * Drives the game log, session list, activity and stop commands through the dispatcher and checks
 * their replies and effects. Each test saves instance records, writes log or crash-report files
 * into the folders those records resolve to, then calls a command and reads its answer. A running
 * game is only an entry planted in the backend's running_games, so no process is started.
 * GoogleTest builds the fixture anew for each test, so instances and files do not carry over.
 */
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/records.h"
#include "core/store.h"
#include "dispatch_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace core = pellix::core;
using nlohmann::json;
using nlohmann::ordered_json;
using pellix::testing::CommandTest;

class GameCommandsTest : public CommandTest {
  protected:
    // Saves a record under `id` and returns the copy it saved. Call it before log() or
    // instance_dir() for the same id, since those unwrap the resolved folder with value(), which
    // throws on an error.
    core::Instance add_instance(const std::string& id, const std::string& name = "My world",
                                const std::string& status = "ready") {
        core::Instance record = core::instance_defaults();
        record.id = id;
        record.name = name;
        record.minecraft = "1.20.4";
        record.status = status;
        EXPECT_TRUE(core::save_instance(*backend, record).has_value()) << id;
        return record;
    }
    fs::path instance_dir(const std::string& id) { return core::resolve_instance_dir(*backend, id).value(); }
    static void write(const fs::path& path, std::string_view content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // `at` goes into both number fields, padded to eight digits in the second: 1024 gives
    // pellix-1024-00001024.log. The start times the tests expect are the first number.
    void log(const std::string& id, std::uint64_t at) {
        write(instance_dir(id) / "logs" / fmt::format("pellix-{}-{:08}.log", at, at), "line\n");
    }
    // The reply of game_log_sessions with its members in the order they were sent.
    ordered_json sessions() {
        const auto answer = call("game_log_sessions");
        EXPECT_TRUE(answer.ok) << answer.text;
        return ordered_json::parse(answer.text);
    }
};

TEST_F(GameCommandsTest, SessionsListTwentyPerInstanceAndAHundredInAllNewestFirst) {
    EXPECT_EQ(sessions(), ordered_json::array());

    add_instance("a", "Alpha");
    for (std::uint64_t i = 0; i < 25; ++i)
        log("a", 1000 + i);
    write(instance_dir("a") / "logs" / "latest.log", "x");
    write(instance_dir("a") / "logs" / "pellix-oops.log", "x");
    ordered_json listed = sessions();
    ASSERT_EQ(listed.size(), 20u);
    // "pellix-oops.log" sorts after the numbered names, so it is the newest by name, with start 0.
    EXPECT_EQ(listed.back()["file"], "pellix-oops.log");
    EXPECT_EQ(listed.back()["startedAt"], 0u);
    EXPECT_EQ(listed.front()["startedAt"], 1024u);
    // The odd name takes one of the twenty places, which leaves nineteen numbered logs: 1024 down
    // to 1006 at index 18. Logs 1000 to 1005 and latest.log are left out.
    EXPECT_EQ(listed[18]["startedAt"], 1006u);
    // Comparing the dumped text also pins the order of the members and that crashReport is sent as
    // null, not omitted.
    EXPECT_EQ(
        listed.front().dump(),
        R"({"id":"a:pellix-1024-00001024.log","instanceId":"a","file":"pellix-1024-00001024.log","title":"Alpha","minecraft":"1.20.4","startedAt":1024,"status":"finished","crashReport":null})");

    // Seven instances with twenty logs each give 140 sessions, all newer than those of "a", so the
    // cap of a hundred cuts the list. The newest start is 2000 + 6 * 100 + 19 = 2619.
    for (int n = 0; n < 7; ++n) {
        const std::string id = "i" + std::to_string(n);
        add_instance(id);
        for (std::uint64_t i = 0; i < 20; ++i)
            log(id, 2000 + n * 100 + i);
    }
    listed = sessions();
    ASSERT_EQ(listed.size(), 100u);
    EXPECT_EQ(listed.front()["startedAt"], 2619u);
    EXPECT_TRUE(
        std::is_sorted(listed.begin(), listed.end(), [](const ordered_json& x, const ordered_json& y) {
            return x["startedAt"].get<std::uint64_t>() > y["startedAt"].get<std::uint64_t>();
        }));
    // The cap falls on the merged list: i6 down to i2 fill the hundred places, and "a" gets none
    // although it has logs.
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [](const ordered_json& session) { return session["instanceId"] == "a"; }),
              0);
}

TEST_F(GameCommandsTest, NewestSessionIsPlayingOrCrashedWithTheLastCrashReport) {
    add_instance("run", "My world", "crashed");
    log("run", 10);
    log("run", 11);
    backend->running_games.lock()->emplace("run", core::RunningGame{});
    add_instance("crash", "My world", "crashed");
    log("crash", 20);
    log("crash", 21);
    write(instance_dir("crash") / "crash-reports" / "crash-2024-01-01-client.txt", "a");
    write(instance_dir("crash") / "crash-reports" / "crash-2024-03-01-client.txt", "b");
    // Last by name in the folder, but not a crash-*.txt file, so it must not be taken for the last
    // report.
    write(instance_dir("crash") / "crash-reports" / "zzz.log", "c");
    add_instance("nologs");

    const ordered_json listed = sessions();
    // "run" and "crash" give two sessions each; "nologs" has a record but adds none. The starts
    // 21, 20, 11 and 10 fix the places, so index 2 is the newer log of "run".
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0]["file"], "pellix-21-00000021.log");
    EXPECT_EQ(listed[0]["status"], "crashed");
    EXPECT_EQ(listed[0]["crashReport"], "crash-2024-03-01-client.txt");
    // The instance's crashed status goes to its newest session; the older one stays finished and
    // carries no report.
    EXPECT_EQ(listed[1]["status"], "finished");
    EXPECT_TRUE(listed[1]["crashReport"].is_null());
    // A running game outranks the instance's crashed status.
    EXPECT_EQ(listed[2]["status"], "playing");
    EXPECT_TRUE(listed[2]["crashReport"].is_null());
    EXPECT_EQ(listed[3]["status"], "finished");
}

TEST_F(GameCommandsTest, GameLogAndStopCommandsReachTheLaunchModule) {
    add_instance("game", "Game");
    const auto logs = instance_dir("game") / "logs";
    const std::string session = "pellix-1700000000-0d6f0a2e-3c1b-4d7e-9a55-2b8f6a1c9e01.log";
    write(logs / session, "first line\nREADY\n");
    backend->state.lock()->activity.push_back(core::Activity{"a1", 1, "game", "game_exited", "done"});

    EXPECT_EQ(call("game_logs", json{{"id", "game"}}).json(), "first line\nREADY\n");
    EXPECT_EQ(call("read_game_log", json{{"id", "game"}, {"session", session}}).json(),
              "first line\nREADY\n");
    const auto refused = call("read_game_log", json{{"id", "game"}, {"session", "pellix-../../x.log"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(message_of(refused), "Invalid game log session");

    EXPECT_EQ(call("open_game_log", json{{"id", "game"}, {"session", session}, {"crash", nullptr}}).text,
              "null");
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], logs / session);
    shell.open_ok = false;
    EXPECT_EQ(code_of(call("open_game_log", json{{"id", "game"}, {"session", session}})), "open_file");
    // With `crash` the name is that of a crash report of the instance.
    shell.open_ok = true;
    const json crash = {{"id", "game"}, {"session", "crash-2024-05-01_10.00.00-client.txt"}, {"crash", true}};
    EXPECT_EQ(code_of(call("open_game_log", crash)), "filesystem");
    const auto reports = logs.parent_path() / "crash-reports";
    write(reports / "crash-2024-05-01_10.00.00-client.txt", "report");
    EXPECT_EQ(call("open_game_log", crash).text, "null");
    // Three entries: the first log, the attempt that failed while open_ok was false, and the
    // report. The call for the missing report ended before it reached the shell.
    ASSERT_EQ(shell.opened.size(), 3u);
    EXPECT_EQ(shell.opened[2], reports / "crash-2024-05-01_10.00.00-client.txt");

    EXPECT_EQ(call("clear_activity").text, "null");
    EXPECT_TRUE(backend->state.lock()->activity.empty());
    EXPECT_EQ(pellix::testing::read_file(backend->data_dir / "settings.json").find("game_exited"),
              std::string::npos);

    // Nothing runs for the instance: stopping it succeeds at once, from a worker.
    const auto stopped = call("stop_instance", json{{"id", "game"}, {"force", false}});
    EXPECT_EQ(stopped.text, "null");
    EXPECT_NE(stopped.thread, std::this_thread::get_id());
}

}  // namespace

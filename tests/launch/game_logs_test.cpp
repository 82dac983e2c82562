#include "launch/game_logs.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "backend_fixture.h"

namespace pellix::launch {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

TEST(GameLogNames, SessionAndCrashReportShapes) {
    struct Case {
        std::string_view name;
        bool session;
        bool crash;
    };
    for (auto [name, session, crash] : std::array<Case, 9>{{
             {"pellix-1700000000-ab.log", true, false},
             {"pellix-.log", true, false},
             {"latest.log", false, false},
             {"previous.log", false, false},
             {"pellix-1.log.gz", false, false},
             {".pellix-1.log", false, false},
             {"pellix-1.LOG", false, false},
             {"crash-2024-01-01_00.00.00-client.txt", false, true},
             {".txt", false, false},
         }}) {
        EXPECT_EQ(is_session_log_name(name), session) << name;
        EXPECT_EQ(is_crash_report_name(name), crash) << name;
    }
}

TEST(GameLogNames, StartTimeFromTheName) {
    struct Case {
        std::string_view name;
        std::uint64_t at;
    };
    for (auto [name, at] : std::array<Case, 7>{{
             {"pellix-1700000000-0a1b.log", 1700000000},
             {"pellix-pellix-42.log", 42},
             {"pellix-+7-x.log", 7},
             {"pellix-17000abc-x.log", 0},
             {"pellix--x.log", 0},
             {"pellix-18446744073709551616-x.log", 0},
             {"pellix-18446744073709551615.log", 18446744073709551615ull},
         }}) {
        EXPECT_EQ(session_started_at(name), at) << name;
    }
}

class GameLogs : public testing::BackendFixture {
  protected:
    fs::path log(const std::string& id, std::uint64_t at, std::string_view content = "line\n") {
        const fs::path path = instance_dir(id) / "logs" / fmt::format("pellix-{}-{:08}.log", at, at);
        dir.write(fs::relative(path, dir.path()).string(), content);
        return path;
    }
};

TEST_F(GameLogs, ListsTwentyPerInstanceAndAHundredInAllNewestFirst) {
    add_instance("a", "Alpha");
    for (std::uint64_t i = 0; i < 25; ++i)
        log("a", 1000 + i);
    dir.write(fs::relative(instance_dir("a") / "logs" / "latest.log", dir.path()).string(), "x");
    dir.write(fs::relative(instance_dir("a") / "logs" / "pellix-oops.log", dir.path()).string(), "x");
    auto listed = game_log_sessions(*backend);
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    ASSERT_EQ(listed->size(), 20u);
    // "pellix-oops.log" sorts after the numbered names, so it is the newest by name, with start 0.
    EXPECT_EQ(listed->back().file, "pellix-oops.log");
    EXPECT_EQ(listed->back().started_at, 0u);
    EXPECT_EQ(listed->front().file, "pellix-1024-00001024.log");
    EXPECT_EQ(listed->front().started_at, 1024u);
    EXPECT_EQ((*listed)[18].started_at, 1006u);
    const auto json = game_log_session_to_json(listed->front());
    EXPECT_EQ(
        json.dump(),
        R"({"id":"a:pellix-1024-00001024.log","instanceId":"a","file":"pellix-1024-00001024.log","title":"Alpha","minecraft":"1.20.4","startedAt":1024,"status":"finished","crashReport":null})");

    for (int n = 0; n < 7; ++n) {
        const std::string id = "i" + std::to_string(n);
        add_instance(id);
        for (std::uint64_t i = 0; i < 20; ++i)
            log(id, 2000 + n * 100 + i);
    }
    listed = game_log_sessions(*backend);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 100u);
    EXPECT_EQ(listed->front().started_at, 2619u);
    EXPECT_TRUE(std::ranges::is_sorted(*listed, std::greater<>{}, &GameLogSession::started_at));
    EXPECT_EQ(std::ranges::count(*listed, "a", &GameLogSession::instance_id), 0);
}

TEST_F(GameLogs, NewestSessionIsPlayingOrCrashedWithTheLastCrashReport) {
    add_instance("run");
    log("run", 10);
    log("run", 11);
    backend->running_games.lock()->emplace("run", core::RunningGame{});
    core::Instance crashed = add_instance("crash");
    crashed.status = "crashed";
    ASSERT_TRUE(core::save_instance(*backend, crashed).has_value());
    log("crash", 20);
    log("crash", 21);
    dir.write(
        fs::relative(instance_dir("crash") / "crash-reports" / "crash-2024-01-01-client.txt", dir.path())
            .string(),
        "a");
    dir.write(
        fs::relative(instance_dir("crash") / "crash-reports" / "crash-2024-03-01-client.txt", dir.path())
            .string(),
        "b");
    dir.write(fs::relative(instance_dir("crash") / "crash-reports" / "zzz.log", dir.path()).string(), "c");
    add_instance("nologs");

    const auto listed = game_log_sessions(*backend);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 4u);
    EXPECT_EQ((*listed)[0].file, "pellix-21-00000021.log");
    EXPECT_EQ((*listed)[0].status, "crashed");
    EXPECT_EQ((*listed)[0].crash_report, "crash-2024-03-01-client.txt");
    EXPECT_EQ((*listed)[1].status, "finished");
    EXPECT_EQ((*listed)[1].crash_report, std::nullopt);
    EXPECT_EQ((*listed)[2].status, "playing");
    EXPECT_EQ((*listed)[3].status, "finished");
}

TEST_F(GameLogs, ReadGameLogKeepsTheLastTwoMebibytesFromAWholeLine) {
    add_instance("a");
    std::string big;
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big += fmt::format("line {:07}\n", i);
    const fs::path path = log("a", 1, big);
    const auto tail = read_game_log(*backend, "a", path.filename().string());
    ASSERT_TRUE(tail.has_value()) << tail.error().message;
    EXPECT_LT(tail->size(), 2'097'152u);
    EXPECT_GT(tail->size(), 2'097'152u - 14);
    EXPECT_TRUE(tail->starts_with("line ")) << tail->substr(0, 20);
    EXPECT_TRUE(big.ends_with(*tail));

    const std::string small(1024 * 1024, 'x');
    const fs::path small_path = log("a", 2, small);
    EXPECT_EQ(read_game_log(*backend, "a", small_path.filename().string()), small);
}

TEST_F(GameLogs, ReadGameLogRedactsAndRefusesNamesThatAreNoSessions) {
    add_instance("a");
    const fs::path path = log("a", 1, "Authorization: Bearer abcdefghijklmnopqrstuvwxyz\n");
    const auto text = read_game_log(*backend, "a", path.filename().string());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << *text;
    for (std::string_view name :
         {"pellix-1/x.log", "pellix-1\\x.log", "latest.log", "pellix-1.txt", "pellix"}) {
        const auto refused = read_game_log(*backend, "a", name);
        ASSERT_FALSE(refused.has_value()) << name;
        EXPECT_EQ(refused.error().code, "unsafe_path");
        EXPECT_EQ(refused.error().message, "Invalid game log session");
    }
}

TEST_F(GameLogs, GameLogsGivesTheNewestTail) {
    add_instance("a");
    const auto missing = game_logs(*backend, "a");
    ASSERT_FALSE(missing.has_value());  // no logs folder
    EXPECT_EQ(missing.error().code, "filesystem");
    fs::create_directories(instance_dir("a") / "logs");
    EXPECT_EQ(game_logs(*backend, "a"), "");

    log("a", 5, "old\n");
    std::string big(300 * 1024, 'y');
    big += "END";
    log("a", 6, big);
    const auto tail = game_logs(*backend, "a");
    ASSERT_TRUE(tail.has_value());
    EXPECT_EQ(tail->size(), 262'144u);
    EXPECT_TRUE(tail->ends_with("yEND"));
}

TEST_F(GameLogs, OpenGameLogChecksTheFileBeforeTheOpener) {
    add_instance("a");
    const fs::path session = log("a", 1);
    const fs::path report =
        dir.write(fs::relative(instance_dir("a") / "crash-reports" / "c.txt", dir.path()).string(), "r");
    fs::create_directories(instance_dir("a") / "logs" / "pellix-dir.log");
    fs::create_symlink(session, instance_dir("a") / "logs" / "pellix-link.log");

    std::vector<fs::path> opened;
    FileOpener opener = [&](const fs::path& path) -> platform::IoResult<void> {
        opened.push_back(path);
        return {};
    };
    ASSERT_TRUE(open_game_log(*backend, "a", session.filename().string(), false, opener).has_value());
    ASSERT_TRUE(open_game_log(*backend, "a", "c.txt", true, opener).has_value());
    EXPECT_EQ(opened, (std::vector<fs::path>{session, report}));

    struct Case {
        std::string_view name;
        bool crash;
        std::string_view code, message;
    };
    for (auto [name, crash, code, message] : std::array<Case, 6>{{
             {"C.TXT", true, "unsafe_path", "Invalid crash report"},
             {"a/c.txt", true, "unsafe_path", "Invalid crash report"},
             {"c.txt", false, "unsafe_path", "Invalid game log session"},
             {"missing.txt", true, "filesystem", "The log file is unavailable"},
             {"pellix-dir.log", false, "filesystem", "The log file is unavailable"},
             {"pellix-link.log", false, "unsafe_path", ""},
         }}) {
        const auto result = open_game_log(*backend, "a", name, crash, opener);
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error().code, code) << name;
        if (!message.empty()) {
            EXPECT_EQ(result.error().message, message) << name;
        }
    }
    EXPECT_EQ(opened.size(), 2u);

    FileOpener failing = [](const fs::path&) -> platform::IoResult<void> {
        return std::unexpected(platform::IoError::custom(platform::IoKind::other, "no viewer"));
    };
    const auto failed = open_game_log(*backend, "a", "c.txt", true, failing);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, "open_file");
    EXPECT_EQ(failed.error().message, "no viewer");
}

}  // namespace
}  // namespace pellix::launch

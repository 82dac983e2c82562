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

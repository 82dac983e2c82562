/*
 * Follows a server join from a line in the game's log to the stored record. One part turns the
 * target of a connection attempt into an address, the next decides from a run of log lines whether
 * the attempt led to a join, and the last writes the join down. The first two are tested with
 * tables of cases; the pending attempt is the one thing carried between log lines. The recording
 * tests use a backend on disk and compare both places where a join is kept, the instance's own
 * record and its catalogue entry in the settings.
 */
#include "launch/server_history.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "backend_fixture.h"
#include "core/store.h"

namespace pellix::launch {
namespace {

using testing::read_file;

// Host and port are divided by a comma and a space, so "host,25565" is refused. Port 25565 is left
// out of the address and another one is appended: "mc.example.net, 25566" gives
// "mc.example.net:25566". Ports outside 1 to 65535 are refused, as are an empty host and one
// longer than 253 characters. An IPv6 host ends up in brackets whether or not it came with them.
TEST(ServerAddress, NormalisesOrRefusesTargets) {
    struct Case {
        std::string target;
        std::optional<std::string> address;
    };
    const std::array cases{
        Case{"mc.example.net, 25565", "mc.example.net"},
        Case{"mc.example.net, 25566", "mc.example.net:25566"},
        Case{"  play.server_1.org, +25565 ", "play.server_1.org"},
        Case{"2001:db8::1, 25565", "[2001:db8::1]"},
        Case{"[2001:db8::1], 19132", "[2001:db8::1]:19132"},
        Case{"a, b, c, 1234", std::nullopt},
        Case{"a, b.c, 1234", std::nullopt},
        Case{"host.with, comma, 1234", std::nullopt},
        Case{"abc, 1234", "abc:1234"},
        Case{"my host, 25565", std::nullopt},
        Case{"hóst, 25565", std::nullopt},
        Case{", 25565", std::nullopt},
        Case{"[], 25565", std::nullopt},
        Case{std::string(253, 'a') + ", 25565", std::string(253, 'a')},
        Case{std::string(254, 'a') + ", 25565", std::nullopt},
        Case{"host, 0", std::nullopt},
        Case{"host, 65536", std::nullopt},
        Case{"host, 65535", "host:65535"},
        Case{"host, -1", std::nullopt},
        Case{"host, +", std::nullopt},
        Case{"host, ", std::nullopt},
        Case{"host, 99999999999999999999", std::nullopt},
        Case{"host,25565", std::nullopt},
        Case{"host", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_server_address(c.target), c.address) << c.target;
}

// Feeds lines in order and returns what each yielded.
std::vector<std::optional<std::string>> feed(const std::vector<std::string>& lines) {
    // Starts out empty for each call, so no case inherits an attempt from the one before it.
    std::optional<std::string> pending;
    std::vector<std::optional<std::string>> out;
    // The clock moves by one per line, whether or not the line yields a join, so the time names
    // the line: "@101" is a join on the second line and "@102" one on the third.
    std::uint64_t now = 100;
    for (const std::string& line : lines) {
        const auto join = classify_server_log_line(pending, line, now++);
        // Address and time are folded into one string so that a case can state both in a single
        // expected value.
        out.push_back(join ? std::optional(join->address + "@" + std::to_string(join->joined_at))
                           : std::nullopt);
    }
    return out;
}

// An attempt yields nothing by itself; the join appears on the line that confirms it and carries
// that line's time. Confirming uses the attempt up, so a second chat line gives no second join.
TEST(ServerHistory, JoinsOnlyAfterAConfirmedAttempt) {
    using Joins = std::vector<std::optional<std::string>>;
    const std::string prefix = "[12:00:01] [Render thread/INFO]: ";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        Joins joins;
    };
    // In the last case the attempt made at 101 stays pending through the lower-case "[chat]" at
    // 102 and the singular "advancement" at 103, and the bare "[CHAT]" at 104 confirms it.
    const std::array cases{
        Case{"chat confirms once",
             {prefix + "Connecting to mc.example.net, 25565", prefix + "[CHAT] hello",
              prefix + "[CHAT] again"},
             {std::nullopt, "mc.example.net@101", std::nullopt}},
        Case{"advancements confirm",
             {"Connecting to h, 1", prefix + "Loaded 12 advancements"},
             {std::nullopt, "h:1@101"}},
        Case{"login line confirms",
             {"Connecting to h, 25565",
              "[Server thread/INFO]: Steve[/1.2.3.4:5] logged in with entity id 7 at (0, 64, 0)"},
             {std::nullopt, "h@101"}},
        Case{"no attempt, no join", {prefix + "[CHAT] hi"}, {std::nullopt}},
        Case{"failure between attempt and confirmation",
             {"Connecting to h, 25565", prefix + "Couldn't connect to server", prefix + "[CHAT] x"},
             {std::nullopt, std::nullopt, std::nullopt}},
        Case{"single-player world after a failed attempt",
             {"Connecting to h, 25565", "Starting integrated minecraft server version 1.20.4",
              "Loaded 7 advancements"},
             {std::nullopt, std::nullopt, std::nullopt}},
        Case{"unparsable target clears the earlier attempt",
             {"Connecting to good, 25565", "Connecting to bad host, 25565", "[CHAT] x"},
             {std::nullopt, std::nullopt, std::nullopt}},
        Case{"a later attempt replaces the earlier one",
             {"Connecting to a, 25565", "Connecting to b, 25565", "[CHAT] x"},
             {std::nullopt, std::nullopt, "b@102"}},
        Case{"each failure phrase clears",
             {"Connecting to a, 1", "java.net.UnknownHostException: a", "[CHAT] x", "Connecting to a, 1",
              "io.netty.channel.ConnectException: refused", "[CHAT] x", "Connecting to a, 1",
              "Failed to connect", "[CHAT] x", "Connecting to a, 1", "Cannot connect", "[CHAT] x"},
             {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        Case{"only text after the prefix counts; case matters",
             {"[x]: [y]: Connecting to a, 1", "Connecting to a, 1", "[chat] x", "Loaded 5 advancement",
              "[CHAT]"},
             {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "a:1@104"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(feed(c.lines), c.joins) << c.name;
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class RecordLastServer : public testing::BackendFixture {};

TEST_F(RecordLastServer, WritesTheRecordAndTheCatalogueKeepingNewerJoins) {
    // Kept as the expected record: once its last server is set by hand, comparing it whole with
    // the stored one covers the remaining fields as well.
    core::Instance added = add_instance("world");
    const auto file = instance_dir("world") / "instance.json";

    ASSERT_TRUE(record_last_server(*backend, "world", {"mc.example.net", 500}).has_value());
    auto stored = core::parse_instance(read_file(file));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->last_server, (core::LastServer{"mc.example.net", 500}));
    added.last_server = core::LastServer{"mc.example.net", 500};
    EXPECT_EQ(*stored, added);  // nothing else changed
    const auto settings = core::parse_store(read_file(dir / "data" / "settings.json"));
    ASSERT_TRUE(settings.has_value());
    // The size is asserted first because the next line indexes the entry.
    ASSERT_EQ(settings->instance_catalog.size(), 1u);
    EXPECT_EQ(settings->instance_catalog[0].last_server, (core::LastServer{"mc.example.net", 500}));

    // An older join succeeds without writing anything.
    const std::string before_instance = read_file(file);
    // Both files are kept as text, since the older join has to leave each of them exactly as it
    // was.
    const std::string before_settings = read_file(dir / "data" / "settings.json");
    ASSERT_TRUE(record_last_server(*backend, "world", {"older", 400}).has_value());
    EXPECT_EQ(read_file(file), before_instance);
    EXPECT_EQ(read_file(dir / "data" / "settings.json"), before_settings);

    // 600 is later than the stored 500, so this join replaces it, port included.
    ASSERT_TRUE(record_last_server(*backend, "world", {"newer:25566", 600}).has_value());
    EXPECT_EQ(core::parse_instance(read_file(file))->last_server, (core::LastServer{"newer:25566", 600}));
}

// The two failures stay apart by code: an id that would climb out of its directory is
// "unsafe_path", while a well-formed id without a record is "filesystem".
TEST_F(RecordLastServer, FailsForABadIdOrAMissingRecord) {
    const auto bad = record_last_server(*backend, "../x", {"a", 1});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().code, "unsafe_path");
    const auto missing = record_last_server(*backend, "nothing-here", {"a", 1});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, "filesystem");
}

}  // namespace
}  // namespace pellix::launch

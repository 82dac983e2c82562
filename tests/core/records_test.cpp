/*
 * Pins how settings, accounts, activity lists and instances are read from JSON and written back. A
 * test parses a text, either through parse_json_strict or with the record's own reader, and
 * compares the result with a record built in code; two literal texts fix the member order and
 * layout of the defaults. Records can be read from an object or from an array of values in written
 * order. Settings and instances fill gaps with defaults, while refusals carry the error code
 * "metadata". Instance reading also takes a clock, because the install time defaults to the
 * current time.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "core/instance.h"
#include "core/json.h"
#include "core/records.h"
#include "core/settings.h"
#include "support/fixed_wall_clock.h"

namespace pellix::core {
namespace {

using testing::FixedWallClock;

// The parsed document ends with this function, so the reader has to return a result that owns its
// data and keeps no reference into the document.
template <class Reader>
auto read_text(std::string_view text, Reader reader) {
    auto document = parse_json_strict(text);
    EXPECT_TRUE(document.has_value()) << text;
    return reader(document->root());
}

// Compared byte for byte, so it fixes the two-space indent, null for an unset optional, [] for an
// empty list and the lack of a final newline. The order matters beyond looks: it also gives each
// member its place in the array form.
constexpr std::string_view kDefaultSettings = R"({
  "instances_path": null,
  "backup_before_changes": true,
  "backup_retention": 8,
  "log_retention_days": 30,
  "update_checks": true,
  "automatic_java": true,
  "java_path": null,
  "memory_mode": "manual",
  "min_memory": 512,
  "max_memory": 4096,
  "jvm_args": [],
  "game_args": [],
  "width": 1280,
  "height": 720,
  "fullscreen": false,
  "concurrency": 4,
  "snapshots": false,
  "active_account": null
})";

TEST(Settings, DefaultRecordIsWrittenWithAllMembersInOrder) {
    EXPECT_EQ(write_settings_json(Settings{}).value(), kDefaultSettings);
}

TEST(Settings, WrittenRecordReadsBackEqual) {
    Settings s;
    s.instances_path = "/mnt/games/Инстансы";
    s.java_path = "/opt/java/bin/java";
    s.jvm_args = {"-XX:+UseG1GC", "-Dq=\"x\""};
    s.width = 1600;
    // 2^40 does not fit in 32 bits; a concurrency narrowed on the way would come back as 0 and
    // fail the comparison.
    s.concurrency = 1ull << 40;
    s.active_account = "acc";
    const std::string text = write_settings_json(s).value();
    EXPECT_NE(text.find("\"/mnt/games/Инстансы\""), std::string::npos) << "non-ASCII is written as it is";
    EXPECT_EQ(read_settings(std::string_view(text)).value(), s);
}

TEST(Settings, ReadsLenientlyAndRefusesBadTypes) {
    struct Case {
        std::string_view text;
        bool ok;
    };
    // Unknown members are skipped and memory_mode takes any string, but null is accepted only for
    // members that may be unset. 4294967296 is 2^32, one more than a 32-bit unsigned field holds.
    // The long array has 19 values for 18 members and is refused, while a short one is filled up
    // with defaults.
    const std::array<Case, 12> cases{{
        {R"({})", true},
        {R"({"width": 1600, "removed_setting": {"a": [1, 2]}})", true},
        {R"({"java_path": null, "memory_mode": "turbo"})", true},
        {R"([null, false, 3])", true},
        {R"({"jvm_args": null})", false},
        {R"({"min_memory": -1})", false},
        {R"({"max_memory": 4294967296})", false},
        {R"({"concurrency": 1.5})", false},
        {R"({"memory_mode": null})", false},
        {R"({"width": 1, "width": 2})", false},
        {R"([null,true,8,30,true,true,null,"manual",512,4096,[],[],1280,720,false,4,false,null,1])", false},
        {R"("settings")", false},
    }};
    for (const auto& [text, ok] : cases) {
        // keep_last lets a text with a repeated key through the parser, so the refusal of the
        // doubled "width" has to come from read_settings itself.
        const auto document = parse_json_strict(text, {.duplicates = DuplicateKeys::keep_last});
        ASSERT_TRUE(document.has_value()) << text;
        const auto result = read_settings(document->root());
        EXPECT_EQ(result.has_value(), ok) << text;
        if (!ok) {
            EXPECT_EQ(result.error().code, "metadata") << text;
        }
    }
}

TEST(Settings, MissingMembersTakeDefaults) {
    const Settings s = read_settings(std::string_view(R"({"width": 1600})")).value();
    Settings expected;
    expected.width = 1600;
    EXPECT_EQ(s, expected);
    // Three array values fill the first three members in written order: instances_path,
    // backup_before_changes and backup_retention. The rest keep their defaults, as max_memory
    // shows with 4096.
    const Settings positional = read_settings(std::string_view(R"(["/x", false, 3])")).value();
    EXPECT_EQ(positional.instances_path, "/x");
    EXPECT_FALSE(positional.backup_before_changes);
    EXPECT_EQ(positional.backup_retention, 3u);
    EXPECT_EQ(positional.max_memory, 4096u);
}

TEST(Settings, FieldIndexFollowsWrittenOrder) {
    // The index counts from 0 in the order of kDefaultSettings, so width, the thirteenth member,
    // gives 12. Lookup is case-sensitive.
    EXPECT_EQ(settings_field_index("instances_path"), 0u);
    EXPECT_EQ(settings_field_index("width"), 12u);
    EXPECT_EQ(settings_field_index("active_account"), 17u);
    EXPECT_EQ(settings_field_index("Width"), std::nullopt);
}

TEST(Settings, ResetKeepsFolderAndActiveAccount) {
    Settings s;
    s.instances_path = "/games";
    s.active_account = "a1";
    // From here on each value differs from its default (max_memory 9000 against 4096,
    // backup_retention 2 against 8), so a field that the reset missed would show in the
    // comparison.
    s.memory_mode = "auto";
    s.max_memory = 9000;
    s.backup_retention = 2;
    s.java_path = "/java";
    s.jvm_args = {"-X"};
    s.game_args = {"--demo"};
    reset_settings(s);
    Settings expected;
    expected.instances_path = "/games";
    expected.active_account = "a1";
    EXPECT_EQ(s, expected);
}

TEST(Account, ReadsRequiredAndOptionalMembers) {
    // The members are out of order, one is unknown, and "galaxy" is not a name that parse_provider
    // knows: the reader keeps the provider as plain text. Writing restores the fixed order, drops
    // the unknown member and puts null for each absent optional.
    const Account a =
        read_text(R"({"status": "local", "username": "Steve", "uuid": "0123456789abcdef0123456789abcdef",
                                    "provider": "galaxy", "id": "a1", "extra": 1})",
                  read_account_record)
            .value();
    EXPECT_EQ(a.provider, "galaxy");
    EXPECT_EQ(a.avatar, std::nullopt);
    EXPECT_EQ(a.last_used, std::nullopt);
    EXPECT_EQ(a.credential_ref, std::nullopt);
    EXPECT_EQ(
        account_to_json(a).dump(),
        R"({"id":"a1","provider":"galaxy","uuid":"0123456789abcdef0123456789abcdef","username":"Steve",)"
        R"("avatar":null,"status":"local","last_used":null,"credential_ref":null})");
}

TEST(Account, RefusalsNameTheMember) {
    struct Case {
        std::string_view text;
        std::string_view named;
    };
    // An account needs its array form complete, unlike settings: the third text has 7 values and
    // the message asks for 8. The repeated "id" reaches the reader because the parser is told to
    // keep the last duplicate, and is refused there.
    const std::array<Case, 4> cases{{
        {R"({"id":"a","provider":"local","uuid":"u","username":"n"})", "`status`"},
        {R"({"id":"a","provider":"local","uuid":"u","username":"n","status":"local","last_used":-4})",
         "last_used"},
        {R"(["a","local","u","n",null,"local",null])", "8 elements"},
        {R"({"id":"a","id":"b","provider":"local","uuid":"u","username":"n","status":"local"})", "`id`"},
    }};
    for (const auto& [text, named] : cases) {
        const auto document = parse_json_strict(text, {.duplicates = DuplicateKeys::keep_last});
        ASSERT_TRUE(document.has_value()) << text;
        const auto result = read_account_record(document->root());
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_EQ(result.error().code, "metadata");
        EXPECT_NE(result.error().message.find(named), std::string::npos) << result.error().message;
    }
}

TEST(Activity, MissingIdGetsAFreshUuid) {
    const auto list = read_text(R"([{"timestamp": 5, "kind": "k", "message": "m"},
                                   {"timestamp": 6, "kind": "k", "message": "m", "instance": null}])",
                                read_activity)
                          .value();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id.size(), 36u);
    // In the 36-character text form of a UUID the third group starts at index 14 (8 digits, a
    // dash, 4 digits, a dash), and its first digit is the version; 4 means a random one.
    EXPECT_EQ(list[0].id[14], '4');
    EXPECT_NE(list[0].id, list[1].id);
    EXPECT_EQ(list[1].instance, std::nullopt);
    EXPECT_EQ(activity_to_json(list[1]).dump(),
              R"({"id":")" + list[1].id + R"(","timestamp":6,"instance":null,"kind":"k","message":"m"})");
}

TEST(Activity, BadElementFailsTheList) {
    // One bad element fails the whole list; it is not skipped. The last text gives an entry as an
    // array of 4 values where the written form has 5, so the message is missing.
    for (std::string_view text : {R"([{"id":"x","timestamp":-1,"kind":"k","message":"m"}])",
                                  R"([{"id":"x","timestamp":1.5,"kind":"k","message":"m"}])",
                                  R"([{"id":"x","timestamp":1,"kind":"k"}])", R"([["x",1,null,"k"]])"}) {
        EXPECT_FALSE(read_text(text, read_activity).has_value()) << text;
    }
}

// The value of "installed" is the time of the fixed clock used in the test below, not a constant
// default. The overrides are written in full even when none is set, each as null.
constexpr std::string_view kDefaultInstance = R"({
  "last_server": null,
  "internal": false,
  "schema": 1,
  "id": "",
  "name": "",
  "provider": "custom",
  "project_id": null,
  "version_id": null,
  "version_name": "",
  "minecraft": "",
  "loader": "vanilla",
  "loader_version": null,
  "directory": "",
  "icon": null,
  "installed": 1700000000,
  "last_played": null,
  "playtime": 0,
  "favorite": false,
  "status": "installed",
  "update_available": false,
  "error": null,
  "overrides": {
    "memory_mode": null,
    "java": null,
    "min_memory": null,
    "max_memory": null,
    "jvm_args": null,
    "game_args": null,
    "width": null,
    "height": null,
    "fullscreen": null,
    "account": null
  }
})";

TEST(Instance, EmptyObjectReadsAsDefaultsAndWritesEveryMember) {
    const FixedWallClock clock(1'700'000'000);
    InstanceReadInfo info;
    // White space around the object is accepted; other text after it is not, as the refusals
    // further down show.
    const Instance record = parse_instance(" {}\n", clock, &info).value();
    EXPECT_FALSE(info.installed_given);
    EXPECT_EQ(record, instance_defaults(clock));
    EXPECT_EQ(serialize_instance(record).value(), kDefaultInstance);
}

TEST(Instance, ReadTellsWhetherTheTextGaveTheInstallTime) {
    const FixedWallClock clock(1'700'000'000);
    struct Case {
        std::string_view text;
        bool given;
        std::uint64_t installed;
    };
    // In the array form the install time is the fifteenth value. The third text stops after 14, so
    // the clock supplies the time and installed_given stays false; the fourth adds a 5 there,
    // which is then taken as given.
    for (
        const auto& [text, given, installed] : std::array<Case, 4>{{
            {R"({"name": "a"})", false, 1'700'000'000},
            {R"({"installed": 5})", true, 5},
            {R"([null, false, 3, "id", "name", "custom", null, null, "", "", "vanilla", null, "/d", null])",
             false, 1'700'000'000},
            {R"([null, false, 3, "id", "name", "custom", null, null, "", "", "vanilla", null, "/d", null, 5])",
             true, 5},
        }}) {
        InstanceReadInfo info;
        const auto record = parse_instance(text, clock, &info);
        ASSERT_TRUE(record.has_value()) << text;
        EXPECT_EQ(info.installed_given, given) << text;
        EXPECT_EQ(record->installed, installed) << text;
    }
}

TEST(Instance, FullRecordRoundTripsInAllForms) {
    const FixedWallClock clock;
    Instance r;
    r.last_server = LastServer{"mc.example.org:25565", 1'700'000'100};
    r.schema = 7;
    r.id = "pack-1.20";
    r.name = "Pack";
    r.provider = "modrinth";
    r.project_id = "abc";
    r.loader = "fabric";
    r.loader_version = "0.15.0";
    r.directory = "/data/instances/pack-1.20";
    r.installed = 42;
    r.last_played = 43;
    r.playtime = 3600;
    r.status = "ready";
    r.error = BackendErrorData{"launch", "It failed"};
    r.overrides.jvm_args = std::vector<std::string>{"-Xss2M", "-Dx=1"};
    // A list that is set but empty differs from an unset one: it is written as [] and not null,
    // and has to come back as an empty list for the record to compare equal.
    r.overrides.game_args = std::vector<std::string>{};
    r.overrides.width = 800;
    r.overrides.fullscreen = true;

    const std::string pretty = serialize_instance(r).value();
    EXPECT_NE(pretty.find("  \"last_server\": {\n    \"address\": \"mc.example.org:25565\",\n    "
                          "\"joined_at\": 1700000100\n  },"),
              std::string::npos)
        << pretty;
    EXPECT_NE(pretty.find(
                  "    \"jvm_args\": [\n      \"-Xss2M\",\n      \"-Dx=1\"\n    ],\n    \"game_args\": [],"),
              std::string::npos)
        << pretty;
    EXPECT_EQ(pretty.back(), '}');
    // Comparing whole records after each round trip also covers the members that the text searches
    // do not look at.
    EXPECT_EQ(parse_instance(pretty, clock).value(), r);

    const std::string compact = serialize_instance_compact(r).value();
    EXPECT_TRUE(compact.starts_with(
        R"({"last_server":{"address":"mc.example.org:25565","joined_at":1700000100},"internal":false,"schema":7,)"))
        << compact;
    EXPECT_TRUE(compact.ends_with(R"("account":null}})")) << compact;
    EXPECT_EQ(parse_instance(compact, clock).value(), r);

    const nlohmann::json value = instances_to_json({r});
    // The serialised texts keep the record's own order, but nlohmann::json sorts object keys. That
    // is why "directory" comes first here and "version_name" last, though the text starts with
    // "last_server".
    EXPECT_EQ(value[0].begin().key(), "directory");
    EXPECT_EQ((--value[0].end()).key(), "version_name");
    EXPECT_EQ(value[0]["overrides"]["width"], 800);
}

TEST(Instance, ReadingRefusesWhatTheRecordCannotHold) {
    const FixedWallClock clock;
    struct Case {
        std::string_view text;
        bool ok;
    };
    // Null is fine for optional members such as project_id, but not for name or overrides. A
    // nested record is all or nothing: last_server without joined_at is refused rather than
    // completed. A repeated key is refused even when both values are equal, and numbers have to be
    // whole, not negative and within the field's range.
    const std::array<Case, 16> cases{{
        {R"({"overrides": {}})", true},
        {R"({"overrides": {"future": true}, "future": [1]})", true},
        {R"({"last_server": null, "project_id": null, "error": null})", true},
        {R"({"schema": 7})", true},
        {R"([null, false, 3, "id"])", true},
        {R"({"overrides": null})", false},
        {R"({"last_server": {"address": "a"}})", false},
        {R"({"error": {"code": "c"}})", false},
        {R"({"name": null})", false},
        {R"({"id": "a", "id": "a"})", false},
        {R"({"schema": -1})", false},
        {R"({"schema": 1.5})", false},
        {R"({"schema": 4294967296})", false},
        {R"({"playtime": 2.5})", false},
        {R"({} x)", false},
        {R"(null)", false},
    }};
    for (const auto& [text, ok] : cases) {
        const auto result = parse_instance(text, clock);
        EXPECT_EQ(result.has_value(), ok) << text;
        if (!ok) {
            EXPECT_EQ(result.error().code, "metadata") << text;
        }
    }
    // A schema number other than the default 1 is kept as read, neither refused nor reset.
    EXPECT_EQ(parse_instance(R"({"schema": 7})", clock).value().schema, 7u);
    // The line break puts the bad value on the second line, so the message has to give the
    // position in the text as well as the record that refused it.
    const auto refused = parse_instance("{\n  \"overrides\": null\n}", clock);
    EXPECT_NE(refused.error().message.find("struct Overrides"), std::string::npos) << refused.error().message;
    EXPECT_NE(refused.error().message.find(" at line 2 column"), std::string::npos)
        << refused.error().message;
}

}  // namespace
}  // namespace pellix::core

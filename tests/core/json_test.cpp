/*
 * Tests the strict JSON reader, the record decoder built on it and the pretty printer. Text is
 * parsed into a document whose nodes know their path and position, and reader functions for a
 * made-up record family pull typed members out of those nodes. Errors are compared word for word,
 * so wording, path, line and column are all part of what is checked. The printer is held to an
 * exact byte layout, and its output is fed back to the strict reader.
 */
#include "core/json.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pellix::core {
namespace {

// A made-up record family shaped like the program's records: scalars with defaults, optional
// members, lists, a map, a nested record with defaults and an optional nested record without.
struct Server {
    // Both members are read with require(), so the 0 below is never a fallback for input that
    // leaves out joined_at; such input is refused.
    std::string address;
    std::uint64_t joined_at = 0;
};

struct Overrides {
    std::optional<std::string> memory_mode;
    std::optional<std::uint32_t> min_memory;
    std::optional<std::vector<std::string>> jvm_args;
    std::optional<bool> fullscreen;
};

// Several defaults differ from the zero value of their type (\"unnamed\", 1, 1.5), so a test can
// tell a default that was kept from a member that was cleared. `server` may be null, but
// `settings` may not, because it is a plain record and not an optional one.
struct Profile {
    std::string name = "unnamed";
    bool favorite = false;
    std::uint32_t schema = 1;
    std::int32_t offset = 0;
    double scale = 1.5;
    std::vector<std::string> tags;
    std::optional<Server> server;
    Overrides settings;
    std::map<std::string, std::string> trusted;
};

// PELLIX_TRY hands an error straight back to the caller, so `out` may be partly filled when this
// fails. The text given to record() is the type name that appears in messages such as \"expected
// struct Overrides\".
Result<void> read_server(const JsonNode& node, Server& out) {
    auto record = PELLIX_TRY(node.record("struct Server"));
    PELLIX_TRY(record.require("address", out.address));
    PELLIX_TRY(record.require("joined_at", out.joined_at));
    return record.finish();
}

Result<void> read_overrides(const JsonNode& node, Overrides& out) {
    auto record = PELLIX_TRY(node.record("struct Overrides"));
    PELLIX_TRY(record.read("memory_mode", out.memory_mode));
    PELLIX_TRY(record.read("min_memory", out.min_memory));
    PELLIX_TRY(record.read("jvm_args", out.jvm_args));
    PELLIX_TRY(record.read("fullscreen", out.fullscreen));
    return record.finish();
}

// The order of these reads is the order of the positional form: element 0 is the name, 6 the
// server, 7 the settings and 8 the trusted map. Moving a line changes what an array means, and
// adding one raises the limit of 9 elements. finish() has to come last, since only then is the
// number of members known.
Result<void> read_profile(const JsonNode& node, Profile& out) {
    auto record = PELLIX_TRY(node.record("struct Profile"));
    PELLIX_TRY(record.read("name", out.name));
    PELLIX_TRY(record.read("favorite", out.favorite));
    PELLIX_TRY(record.read("schema", out.schema));
    PELLIX_TRY(record.read("offset", out.offset));
    PELLIX_TRY(record.read("scale", out.scale));
    PELLIX_TRY(record.read("tags", out.tags));
    PELLIX_TRY(record.read("server", out.server, read_server));
    PELLIX_TRY(record.read("settings", out.settings, read_overrides));
    PELLIX_TRY(record.read("trusted", out.trusted));
    return record.finish();
}

// The document stays alive until reading is done, because the nodes passed down come from it. The
// profile owns its strings and lists, so it can be returned after the document is gone.
Result<Profile> parse_profile(std::string_view text, const JsonParseOptions& options = {}) {
    const JsonDocument document = PELLIX_TRY(parse_json_strict(text, options));
    Profile profile;
    PELLIX_TRY(read_profile(document.root(), profile));
    return profile;
}

// Input that was read by mistake gives \"<read>\", which makes the caller's comparison fail with a
// clear text. It also checks that each refusal has the code \"metadata\" and is not retryable.
std::string error_message(std::string_view text, const JsonParseOptions& options = {}) {
    auto result = parse_profile(text, options);
    if (result) return "<read>";
    EXPECT_EQ(result.error().code, "metadata");
    EXPECT_FALSE(result.error().retryable);
    return result.error().message;
}

// The members come in the reverse of the reading order, with unknown keys at two levels. The
// numbers sit on the edges: 4294967295 is the largest unsigned 32-bit value and
// 18446744073709551615 the largest unsigned 64-bit one. A whole number such as 2 is accepted for a
// double.
TEST(JsonRecord, ReadsMembersInAnyOrderAndSkipsUnknownKeys) {
    const auto profile = parse_profile(R"({
  "unknown": {"deep": [1, {"x": null}], "also": "skipped"},
  "settings": {"fullscreen": true, "future": [true], "jvm_args": ["-Xss4m", "-Dé=1"], "memory_mode": "auto"},
  "trusted": {"/opt/java": "ab12"},
  "server": {"joined_at": 18446744073709551615, "address": "mc.example.org"},
  "tags": ["a", "b"],
  "scale": 2,
  "offset": -7,
  "schema": 4294967295,
  "favorite": true,
  "name": "Main"
})");
    ASSERT_TRUE(profile.has_value()) << profile.error().message;
    EXPECT_EQ(profile->name, "Main");
    EXPECT_TRUE(profile->favorite);
    EXPECT_EQ(profile->schema, 4294967295u);
    EXPECT_EQ(profile->offset, -7);
    EXPECT_EQ(profile->scale, 2.0);
    EXPECT_EQ(profile->tags, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(profile->server.has_value());
    EXPECT_EQ(profile->server->address, "mc.example.org");
    EXPECT_EQ(profile->server->joined_at, 18446744073709551615u);
    EXPECT_EQ(profile->settings.memory_mode, "auto");
    EXPECT_EQ(profile->settings.jvm_args, (std::vector<std::string>{"-Xss4m", "-Dé=1"}));
    EXPECT_EQ(profile->settings.fullscreen, true);
    EXPECT_FALSE(profile->settings.min_memory.has_value());
    EXPECT_EQ(profile->trusted, (std::map<std::string, std::string>{{"/opt/java", "ab12"}}));
}

// Null counts as missing for optional members only. The last text checks that whitespace is
// allowed on both sides of the value, carriage returns and tabs included.
TEST(JsonRecord, MissingOrNullOptionalMembersTakeDefaults) {
    for (std::string_view text :
         {R"({})", R"({"server": null, "settings": {"memory_mode": null, "jvm_args": null}})",
          "  \r\n\t{}\r\n\t "}) {
        const auto profile = parse_profile(text);
        ASSERT_TRUE(profile.has_value()) << text << ": " << profile.error().message;
        EXPECT_EQ(profile->name, "unnamed") << text;
        EXPECT_FALSE(profile->favorite);
        EXPECT_EQ(profile->schema, 1u);
        EXPECT_EQ(profile->scale, 1.5);
        EXPECT_TRUE(profile->tags.empty());
        EXPECT_FALSE(profile->server.has_value());
        EXPECT_FALSE(profile->settings.memory_mode.has_value());
        EXPECT_FALSE(profile->settings.jvm_args.has_value());
        EXPECT_TRUE(profile->trusted.empty());
    }
}

// An array stands for a record, with each element taken by position, also in nested records:
// [null, 512] leaves memory_mode unset and puts 512 in min_memory.
TEST(JsonRecord, ReadsThePositionalForm) {
    const auto profile = parse_profile(R"(["Main", true, 7, -1, 0.5, ["t"], ["host", 9], [null, 512]])");
    ASSERT_TRUE(profile.has_value()) << profile.error().message;
    EXPECT_EQ(profile->name, "Main");
    EXPECT_TRUE(profile->favorite);
    EXPECT_EQ(profile->schema, 7u);
    EXPECT_EQ(profile->offset, -1);
    EXPECT_EQ(profile->scale, 0.5);
    EXPECT_EQ(profile->tags, std::vector<std::string>{"t"});
    ASSERT_TRUE(profile->server.has_value());
    EXPECT_EQ(profile->server->address, "host");
    EXPECT_EQ(profile->server->joined_at, 9u);
    EXPECT_FALSE(profile->settings.memory_mode.has_value());
    EXPECT_EQ(profile->settings.min_memory, 512u);
    EXPECT_TRUE(profile->trusted.empty());  // missing trailing element: default

    // Missing trailing elements take defaults, but surplus ones are refused: ten elements against
    // nine members. The message points at the opening bracket, not at the extra element.
    EXPECT_EQ(error_message(R"(["a", true, 1, 2, 3, [], null, {}, {}, "extra"])"),
              "invalid length 10, expected struct Profile with at most 9 elements at line 1 column 1");
    // Leaving out a trailing element is not allowed when the member is required. Column 12 is the
    // bracket that opens the server array.
    EXPECT_EQ(error_message(R"({"server": ["host"]})"),
              "missing field `joined_at` in server at line 1 column 12");
    EXPECT_EQ(error_message(R"(["a", 1])"),
              "invalid type for favorite: expected a boolean, found the number 1 at line 1 column 7");
}

// The position is that of the repeated key, not of the first one or of its value. In the tags case
// the second \"a\" starts at column 24, and the path tags[1] names the object that holds it.
TEST(JsonRecord, RefusesARepeatedKeyWithItsNameAndPosition) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // The key \"java\" is not a member that read_overrides asks for, yet repeating it is refused
    // as well. Keys are printed decoded, while columns count the escaped text, so the repeated key
    // with the quote starts at column 14.
    const std::array<Case, 5> cases{{
        {"{\n  \"name\": \"a\",\n  \"name\": \"b\"\n}", "duplicate field `name` at line 3 column 3"},
        {"{\"settings\": {\"java\": 1,\n   \"java\": 2}}",
         "duplicate field `java` in settings at line 2 column 4"},
        {R"({"tags": [{}, {"a": 1, "a": 2}]})", "duplicate field `a` in tags[1] at line 1 column 24"},
        // Escaped quotes and backslashes inside the key do not confuse the position.
        {R"({"q\"\\": 1, "q\"\\": 2})", "duplicate field `q\"\\` at line 1 column 14"},
        // Refused even inside a member nobody reads.
        {R"({"unknown": {"x": 1, "x": 1}})", "duplicate field `x` in unknown at line 1 column 22"},
    }};
    for (const auto& [text, message] : cases)
        EXPECT_EQ(error_message(text), message) << text;
}

// In this mode a map such as `trusted` takes the last value, and repeats inside unknown members
// are ignored. A record still refuses them, even for a key it does not read, so the parser has to
// remember repeats that it has already merged.
TEST(JsonRecord, KeepLastModeRefusesRepeatsOnlyInRecords) {
    const JsonParseOptions keep_last{.duplicates = DuplicateKeys::keep_last};
    const auto profile =
        parse_profile(R"({"trusted": {"/j": "old", "/j": "new"}, "unknown": {"x": 1, "x": 2}})", keep_last);
    ASSERT_TRUE(profile.has_value()) << profile.error().message;
    EXPECT_EQ(profile->trusted.at("/j"), "new");

    EXPECT_EQ(error_message("{\"name\": \"a\",\n \"name\": \"b\", \"name\": \"c\"}", keep_last),
              "duplicate field `name` at line 2 column 2");
    EXPECT_EQ(error_message(R"({"settings": {"java": 1, "java": 2}})", keep_last),
              "duplicate field `java` in settings at line 1 column 26");
}

// Paths are built from member names with dots, list indexes as tags[1] and map keys as
// trusted[\"/usr/java\"]; the root has no path at all. The position is that of the offending
// value. For a missing field it is that of the record which lacks it, as there is no value to
// point at.
TEST(JsonRecord, WrongTypeNamesTheMemberAndWhereItStands) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // Integer members refuse 1.0 and 1e3 although both are whole numbers, because the way a number
    // is written decides its type. 1e3 is shown as 1000.0 since the message prints the parsed
    // value. 4294967296 and -2147483649 each lie one step outside their range.
    const std::array<Case, 14> cases{{
        {"{\n  \"name\": 5\n}",
         "invalid type for name: expected a string, found the number 5 at line 2 column 11"},
        {R"({"name": null})", "invalid type for name: expected a string, found null at line 1 column 10"},
        {"{\"settings\": {\n    \"memory_mode\": false}}",
         "invalid type for settings.memory_mode: expected a string, found false at line 2 column 20"},
        {R"({"settings": {"min_memory": -1}})",
         "invalid type for settings.min_memory: expected an unsigned 32-bit integer, found the number -1 at "
         "line 1 "
         "column 29"},
        {R"({"settings": {"min_memory": 4294967296}})",
         "invalid type for settings.min_memory: expected an unsigned 32-bit integer, found the number "
         "4294967296 at "
         "line 1 column 29"},
        {R"({"schema": 1.0})",
         "invalid type for schema: expected an unsigned 32-bit integer, found the number 1.0 at "
         "line 1 column 12"},
        {R"({"schema": 1e3})",
         "invalid type for schema: expected an unsigned 32-bit integer, found the number "
         "1000.0 at line 1 column 12"},
        {R"({"offset": -2147483649})",
         "invalid type for offset: expected a signed 32-bit integer, found the number "
         "-2147483649 at line 1 column 12"},
        {R"({"scale": "2"})",
         "invalid type for scale: expected a number, found a string at line 1 column 11"},
        {R"({"tags": ["a", 2]})",
         "invalid type for tags[1]: expected a string, found the number 2 at line 1 column 16"},
        {R"({"settings": null})",
         "invalid type for settings: expected struct Overrides, found null at line 1 column 14"},
        {R"({"server": {"address": "h"}})", "missing field `joined_at` in server at line 1 column 12"},
        {R"({"trusted": {"/usr/java": true}})",
         "invalid type for trusted[\"/usr/java\"]: expected a string, found true at line 1 column 27"},
        {R"("text")", "invalid type: expected struct Profile, found a string at line 1 column 1"},
    }};
    for (const auto& [text, message] : cases)
        EXPECT_EQ(error_message(text), message) << text;
}

// Each number is decoded into four integer types, and the flags say which of them can hold it.
// 4294967295 fits unsigned 32 bits but not signed, for example. The document itself must parse in
// all cases, so a refusal comes from the decoder.
TEST(JsonRecord, IntegerFieldsAcceptTheirWholeRangeAndNothingBeyond) {
    struct Case {
        std::string_view number;
        bool u32, i32, u64, i64;
    };
    // 18446744073709551616 is one more than the largest unsigned 64-bit value. It must be refused
    // by all four types and not wrap round to 0.
    const std::array<Case, 9> cases{{
        {"0", true, true, true, true},
        {"-0", true, true, true, true},
        {"4294967295", true, false, true, true},
        {"-2147483648", false, true, false, true},
        {"18446744073709551615", false, false, true, false},
        {"18446744073709551616", false, false, false, false},
        {"-9223372036854775808", false, false, false, true},
        {"9223372036854775807", false, false, true, true},
        {"2.5", false, false, false, false},
    }};
    for (const auto& c : cases) {
        const auto document = parse_json_strict(c.number);
        ASSERT_TRUE(document.has_value()) << c.number;
        const JsonNode node = document->root("n");
        std::uint32_t u32 = 0;
        std::int32_t i32 = 0;
        std::uint64_t u64 = 0;
        std::int64_t i64 = 0;
        EXPECT_EQ(decode_json(node, u32).has_value(), c.u32) << c.number;
        EXPECT_EQ(decode_json(node, i32).has_value(), c.i32) << c.number;
        EXPECT_EQ(decode_json(node, u64).has_value(), c.u64) << c.number;
        EXPECT_EQ(decode_json(node, i64).has_value(), c.i64) << c.number;
    }
    // The table only checks acceptance. This checks that the smallest signed value also arrives
    // unchanged.
    const auto document = parse_json_strict("-2147483648");
    std::int32_t smallest = 0;
    ASSERT_TRUE(decode_json(document->root(), smallest).has_value());
    EXPECT_EQ(smallest, -2147483648);
}

// A node made from a plain value has no source text, so the message ends without a line and
// column. The name given to the node starts the path, which makes it instance.name.
TEST(JsonRecord, ValuesWithoutTextHaveNoPosition) {
    const nlohmann::json value = {{"name", 3}};
    Profile profile;
    const auto result = read_profile(JsonNode(value, "instance"), profile);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message,
              "invalid type for instance.name: expected a string, found the number 3");
}

// At the end of the input the position is one past the last character, so three spaces give column
// 4, and a text ending in a newline gives column 1 of the next line.
TEST(JsonParse, RefusesMalformedTextWithLineAndColumn) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // For the overflowing number the column is that of its last character, 6, not of its start at
    // 2. Comments and a byte order mark are refused, and so is a second value after the first.
    const std::array<Case, 10> cases{{
        {"",
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at "
         "line 1 "
         "column 1"},
        {"   ",
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at "
         "line "
         "1 column 4"},
        {"{\n",
         "syntax error while parsing object key - unexpected end of input; expected string literal at line 2 "
         "column 1"},
        {"[1,\n 2,]",
         "syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal at line 2 "
         "column 4"},
        {"{} x",
         "syntax error while parsing value - invalid literal; expected end of input at line 1 column 4"},
        {"{}\n{}",
         "syntax error while parsing value - unexpected '{'; expected end of input at line 2 column 1"},
        {"\xEF\xBB\xBF{}", "byte order mark before the JSON value at line 1 column 1"},
        {"/* c */ {}", "syntax error while parsing value - invalid literal at line 1 column 1"},
        {"{\"a\": \"\xFF\"}",
         "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 "
         "column 8"},
        {"[1e999]", "number overflow parsing '1e999' at line 1 column 6"},
    }};
    for (const auto& [text, message] : cases) {
        const auto result = parse_json_strict(text);
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_EQ(result.error().code, "metadata");
        EXPECT_EQ(result.error().message, message) << text;
    }
}

// 128 levels are allowed, and the error points at the bracket that opens level 129.
TEST(JsonParse, RefusesNestingBeyondTheLimit) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse_json_strict(nested(128)).has_value());

    const auto too_deep = parse_json_strict(nested(129));
    ASSERT_FALSE(too_deep.has_value());
    EXPECT_EQ(too_deep.error().message, "recursion limit exceeded at line 1 column 129");

    // Hostile depth stops at the limit instead of exhausting anything.
    const auto hostile = parse_json_strict(std::string(1'000'000, '['));
    // The million brackets are never closed. A reader that went on to the end would report an
    // unexpected end of input, so this message and column 129 show that it stopped early.
    ASSERT_FALSE(hostile.has_value());
    EXPECT_EQ(hostile.error().message, "recursion limit exceeded at line 1 column 129");

    // Objects count towards the limit like arrays do. With a limit of 2 the third brace, at column
    // 13, is refused.
    const auto objects = parse_json_strict(R"({"a": {"b": {}}})", {.max_depth = 2});
    ASSERT_FALSE(objects.has_value());
    EXPECT_EQ(objects.error().message, "recursion limit exceeded at line 1 column 13");
}

TEST(JsonParse, KeepsTheValueAndReportsPositions) {
    const auto document = parse_json_strict("{\n  \"list\": [\n    1,\n    \"two\"\n  ],\n  \"k\": true\n}");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->value(), nlohmann::json::parse(R"({"list": [1, "two"], "k": true})"));
    const JsonNode root = document->root();
    EXPECT_EQ(root.position(), (JsonPosition{1, 1}));
    EXPECT_EQ(root.member("list").position(), (JsonPosition{2, 11}));
    EXPECT_EQ(root.member("list").element(0).position(), (JsonPosition{3, 5}));
    EXPECT_EQ(root.member("list").element(1).position(), (JsonPosition{4, 5}));
    EXPECT_EQ(root.member("k").position(), (JsonPosition{6, 8}));

    // With recording off the value is still read, and nodes answer with no position. Errors built
    // from such nodes cannot name a line.
    const auto quiet = parse_json_strict("[1]", {.record_positions = false});
    ASSERT_TRUE(quiet.has_value());
    EXPECT_FALSE(quiet->root().element(0).position().has_value());
}

// The elements may be of different types, null included. Text that is valid JSON but not an array
// is refused with a message that has no position, unlike the syntax and repeated-key errors.
TEST(JsonParse, ArrayTextGivesItsElements) {
    const auto elements = parse_json_array(R"([{"path": "mods/a.jar"}, 2, null])");
    ASSERT_TRUE(elements.has_value()) << elements.error().message;
    ASSERT_EQ(elements->size(), 3u);
    EXPECT_EQ((*elements)[0]["path"], "mods/a.jar");
    EXPECT_EQ((*elements)[1], 2);
    EXPECT_TRUE((*elements)[2].is_null());
    EXPECT_TRUE(parse_json_array("[]")->empty());

    struct Case {
        std::string_view text;
        std::string_view message;
    };
    for (const auto& [text, message] : std::array<Case, 3>{{
             {R"({"path": "a"})", "invalid type: expected a sequence, found an object"},
             {"[1,",
              "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
              "literal at line 1 column 4"},
             {R"([{"a": 1, "a": 2}])", "duplicate field `a` in [0] at line 1 column 11"},
         }}) {
        const auto refused = parse_json_array(text);
        ASSERT_FALSE(refused.has_value()) << text;
        EXPECT_EQ(refused.error().code, "metadata");
        EXPECT_EQ(refused.error().message, message) << text;
    }
}

// Members keep the order in which they were added, because ordered_json is used. Empty lists and
// objects stay on one line, control characters are escaped, other non-ASCII text is written as it
// is, and no newline follows the last brace.
TEST(JsonPretty, WritesTheFileLayoutByteForByte) {
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    value["name"] = "Quote \" backslash \\ tab \t bell \x07 é 日本";
    value["empty_list"] = nlohmann::ordered_json::array();
    value["empty_object"] = nlohmann::ordered_json::object();
    // The library turns a braced list into an object when each element is a pair that starts with
    // a string, and into an array otherwise. So the outer braces make an object and the inner
    // three values a list.
    value["nested"] = {{"n", 1}, {"list", {true, nullptr, -2}}};
    value["absent"] = nullptr;
    const auto text = to_pretty_json(value);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
              "{\n"
              "  \"name\": \"Quote \\\" backslash \\\\ tab \\t bell \\u0007 é 日本\",\n"
              "  \"empty_list\": [],\n"
              "  \"empty_object\": {},\n"
              "  \"nested\": {\n"
              "    \"n\": 1,\n"
              "    \"list\": [\n"
              "      true,\n"
              "      null,\n"
              "      -2\n"
              "    ]\n"
              "  },\n"
              "  \"absent\": null\n"
              "}");

    // The sorted value form prints its members in key order, in the same layout.
    const auto sorted = to_pretty_json(nlohmann::json{{"b", nlohmann::json::array()}, {"a", 1}});
    ASSERT_TRUE(sorted.has_value());
    EXPECT_EQ(*sorted, "{\n  \"a\": 1,\n  \"b\": []\n}");
    EXPECT_EQ(to_pretty_json(nlohmann::json::object()).value(), "{}");
}

// The printer reports bad text as an error result and writes no replacement characters. The index
// counts bytes within the string value: in \"a\\xFF\" the bad byte is at 1.
TEST(JsonPretty, RefusesTextThatIsNotUtf8) {
    const auto text = to_pretty_json(nlohmann::json{{"bad", "a\xFF"}});
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().code, "metadata");
    EXPECT_EQ(text.error().message, "invalid UTF-8 byte at index 1: 0xFF");
    // 0xC3 starts a two-byte sequence that never gets its second byte, so a character cut off at
    // the end is refused too.
    EXPECT_FALSE(to_pretty_json(nlohmann::ordered_json("\xC3")).has_value());
}

// The newline inside \"x\" is escaped on writing and restored on reading, and the non-ASCII letter
// passes through unchanged. Comparing values and not text leaves layout to the test above.
TEST(JsonPretty, RoundTripsThroughTheStrictReader) {
    const auto written = to_pretty_json(nlohmann::json{{"k", {{"x", "ü\n"}, {"y", {1, 2}}}}});
    ASSERT_TRUE(written.has_value());
    const auto read = parse_json_strict(*written);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->value(), (nlohmann::json{{"k", {{"x", "ü\n"}, {"y", {1, 2}}}}}));
}

}  // namespace
}  // namespace pellix::core

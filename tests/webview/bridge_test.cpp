/*
 * Tests the text formats between the page and the program: messages coming in, scripts going out
 * and asset addresses in both directions. Incoming text is parsed into a call whose payload is
 * either JSON or raw bytes, and malformed input gives an empty result. Outgoing JSON is quoted a
 * second time as a string, so the page receives it as data and not as code.
 */
#include "webview/bridge.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace pellix::webview;

TEST(Bridge, ParsesCallsWithArgumentsBytesOrNothing) {
    auto call = parse_bridge_message(R"({"id":7,"cmd":"launch_instance","args":{"id":"a"}})");
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->id, 7u);
    EXPECT_EQ(call->command, "launch_instance");
    EXPECT_EQ(std::get<nlohmann::json>(call->payload), nlohmann::json({{"id", "a"}}));

    auto bytes = parse_bridge_message(R"({"id":8,"cmd":"x","bytes":"AAEC/w=="})");
    ASSERT_TRUE(bytes.has_value());
    // The length is given because the first byte is zero; without it the string would be built
    // empty.
    EXPECT_EQ(std::get<RawBytes>(bytes->payload).bytes, std::string("\x00\x01\x02\xff", 4));

    auto bare = parse_bridge_message(R"({"id":9,"cmd":"show_main_window"})");
    ASSERT_TRUE(bare.has_value());
    // A call without arguments carries an empty object, not null, so a handler can look up members
    // without a separate case.
    EXPECT_EQ(std::get<nlohmann::json>(bare->payload), nlohmann::json::object());

    // These cover broken JSON, a top level that is no object, a missing or negative id, a command
    // that is no string and invalid base64.
    for (const char* bad : {"", "[]", "{", R"({"cmd":"x"})", R"({"id":-1,"cmd":"x"})", R"({"id":1,"cmd":5})",
                            R"({"id":1,"cmd":"x","bytes":"***"})"})
        EXPECT_FALSE(parse_bridge_message(bad).has_value()) << bad;
}

TEST(Bridge, RefusesAMessageNestedDeeperThanTheReaderAllows) {
    // A depth of 3 gives the arguments [[[]]]. The brackets balance at any depth, so only the
    // nesting can cause a refusal.
    const auto nested = [](std::size_t depth) {
        return R"({"id":1,"cmd":"x","args":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    EXPECT_TRUE(parse_bridge_message(nested(100)).has_value());
    EXPECT_FALSE(parse_bridge_message(nested(200000)).has_value());
}

TEST(Bridge, AnswersAndEventsReachThePageOnlyAsQuotedText) {
    const std::string hostile = R"("); alert(1); (")";
    // The quotes inside the text are escaped, so its quote and bracket cannot end the string and
    // the call early.
    EXPECT_EQ(reply_script(3, false, hostile),
              R"(window.__pellix_ipc && window.__pellix_ipc.reply(3, false, "\"); alert(1); (\"");)");
    EXPECT_EQ(event_script("backend-error", R"({"code":"x"})"),
              R"(window.__pellix_ipc && window.__pellix_ipc.event("backend-error", "{\"code\":\"x\"}");)");
    // Bytes that are not UTF-8 do not break the script.
    EXPECT_NE(event_script("e", std::string("\xff\xfe", 2)).find("\xef\xbf\xbd"), std::string::npos);
}

TEST(Bridge, AssetAddressesRoundTripEveryByte) {
    const std::string path = "/home/u/My Games/ü/100%/a#b?.png";
    const std::string url = asset_url(path);
    EXPECT_EQ(url.rfind("asset://localhost/", 0), 0u);
    EXPECT_EQ(url.find(' '), std::string::npos);
    // Only the scheme and host are cut off; the slash that starts the URL path stays, as the
    // decoder expects it.
    EXPECT_EQ(asset_path_from_url_path(url.substr(std::string("asset://localhost").size())), path);
    // An escape cut short is refused, and so is an encoded zero byte, which would end the path
    // early in C file functions.
    EXPECT_FALSE(asset_path_from_url_path("/a%2").has_value());
    EXPECT_FALSE(asset_path_from_url_path("/a%00b").has_value());
}

}  // namespace

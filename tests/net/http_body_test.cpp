/*
 * Checks the byte-capped body buffer and the strict JSON parser using in-memory strings, with no
 * server involved. A LimitedBody is told the declared length through expect and then fed chunks
 * through append; both report refusal as an error value. parse_json_body turns broken syntax,
 * trailing data and excess nesting into errors with the code "metadata".
 */
#include "net/http_body.h"

#include <string>

#include <gtest/gtest.h>

using pellix::net::kBodyLimitMessage;
using pellix::net::LimitedBody;
using pellix::net::parse_json_body;

TEST(LimitedBody, AcceptsExactlyTheLimitAndRefusesTheByteBeyond) {
    LimitedBody body(10);
    ASSERT_TRUE(body.expect(10).has_value());
    ASSERT_TRUE(body.append("12345").has_value());
    ASSERT_TRUE(body.append("67890").has_value());
    EXPECT_EQ(body.bytes(), "1234567890");
    auto over = body.append("x");
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().code, "metadata_limit");
    EXPECT_EQ(over.error().message, kBodyLimitMessage);
    EXPECT_EQ(body.bytes(), "1234567890");  // the refused chunk is not kept
}

TEST(LimitedBody, RefusesADeclaredLengthOverTheLimitAndAChunkThatDoesNotFit) {
    LimitedBody body(10);
    EXPECT_EQ(body.expect(11).error().code, "metadata_limit");
    EXPECT_TRUE(body.expect(std::nullopt).has_value());
    // Seven bytes fit under ten, but four more would make eleven. The chunk is refused whole, so
    // the size stays at 7 instead of being topped up to 10.
    ASSERT_TRUE(body.append("1234567").has_value());
    EXPECT_FALSE(body.append("1234").has_value());
    EXPECT_EQ(body.bytes().size(), 7u);
}

TEST(ParseJsonBody, ReadsOneValueAndReportsThePositionOfAnError) {
    EXPECT_EQ(parse_json_body(R"({"a":[1,2]})")->at("a").size(), 2u);
    auto broken = parse_json_body("{\n  \"a\": tru\n}");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().code, "metadata");
    EXPECT_NE(broken.error().message.find(" at line 2 column "), std::string::npos) << broken.error().message;
    EXPECT_EQ(broken.error().message.find("json.exception"), std::string::npos) << broken.error().message;
    // Text after the first value and an empty body are both errors, not an ignored tail or a null
    // value.
    EXPECT_EQ(parse_json_body("{} {}").error().code, "metadata");
    EXPECT_EQ(parse_json_body("").error().code, "metadata");
}

TEST(ParseJsonBody, RefusesNestingDeeperThanTheStrictParserAllows) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse_json_body(nested(128)).has_value());
    // Deep enough that copying or printing the value would overflow the stack.
    for (const std::size_t depth : {std::size_t{129}, std::size_t{2'000'000}}) {
        auto refused = parse_json_body(nested(depth));
        ASSERT_FALSE(refused.has_value()) << depth;
        EXPECT_EQ(refused.error().code, "metadata");
        EXPECT_EQ(refused.error().message, "recursion limit exceeded");
    }
    // The object sits inside 200 arrays, so the depth limit has to hold for input that mixes both
    // container kinds.
    auto object = parse_json_body(std::string(200, '[') + "{\"a\":1}" + std::string(200, ']'));
    EXPECT_FALSE(object.has_value());
}

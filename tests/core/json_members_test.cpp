/*
 * Checks the lenient JSON member readers, which answer with null, nullopt or empty text where a
 * member is missing or has the wrong type, and do not fail. The same keys go through each reader,
 * so their answers can be compared.
 */
#include "core/json_members.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

using nlohmann::json;
using pellix::core::json_member;
using pellix::core::json_optional_text;
using pellix::core::json_text_member;
using pellix::core::json_text_or_empty;

// A member that is present but not a string, such as the count 3 or a null, is found by
// json_member and yet gives no text. Only json_text_or_empty cannot tell an empty string from a
// missing one.
TEST(JsonMembers, ReadTextOnlyFromAStringMemberOfAnObject) {
    const json document = json::parse(R"({"name": "Pack", "empty": "", "count": 3, "none": null,
                                          "list": ["name"], "inner": {"name": "deep"}})");
    struct Case {
        std::string_view key;
        bool member;                      // json_member finds it
        std::optional<std::string> text;  // what the text readers find
    };
    const std::array<Case, 7> cases{{
        {"name", true, "Pack"},
        {"empty", true, ""},
        {"count", true, std::nullopt},
        {"none", true, std::nullopt},
        {"list", true, std::nullopt},
        {"inner", true, std::nullopt},
        {"missing", false, std::nullopt},
    }};
    for (const auto& [key, member, text] : cases) {
        EXPECT_EQ(json_member(document, key) != nullptr, member) << key;
        const std::string* found = json_text_member(document, key);
        EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, text) << key;
        // The pointer overload must return the same address, not merely equal text.
        EXPECT_EQ(json_text_member(&document, key), found) << key;
        EXPECT_EQ(json_optional_text(document, key), text) << key;
        EXPECT_EQ(json_text_or_empty(document, key), text.value_or("")) << key;
    }
    // The text is the document's own, not a copy.
    EXPECT_EQ(json_text_member(document, "name"), &document["name"].get_ref<const std::string&>());
    // Lookups chain because the pointer overload takes what json_member returns.
    EXPECT_EQ(*json_text_member(json_member(document, "inner"), "name"), "deep");
}

// The array contains the text \"name\", but an element is not a key, so nothing is found.
TEST(JsonMembers, FindNothingInAValueThatIsNoObject) {
    const std::array<json, 5> values{json::array({"name"}), json("name"), json(nullptr), json(1), json(true)};
    for (const json& value : values) {
        EXPECT_EQ(json_member(value, "name"), nullptr) << value.dump();
        EXPECT_EQ(json_text_member(value, "name"), nullptr) << value.dump();
        EXPECT_EQ(json_optional_text(value, "name"), std::nullopt) << value.dump();
        EXPECT_EQ(json_text_or_empty(value, "name"), "") << value.dump();
    }
    // A null parent gives null again, so a chain through a missing member needs no check in
    // between.
    const json* absent = nullptr;
    EXPECT_EQ(json_text_member(absent, "name"), nullptr);
}

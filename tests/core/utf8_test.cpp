/*
 * Checks three UTF-8 helpers on well-formed and broken byte strings: one replaces bad bytes, one
 * measures a prefix in bytes, and one decodes a single code point at an offset. The two tables
 * share several kinds of broken input.
 */
#include "core/utf8.h"

#include <array>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

using pellix::core::utf8_lossy;
using pellix::core::utf8_prefix_length;

namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
constexpr std::string_view kFffd = "\xef\xbf\xbd";

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string_view input;
        std::string expected;
    };
    // Bytes that begin a possible sequence share one replacement, so f0 9f 94 before "x" gives
    // one. After e0, 80 is not a permitted second byte, so e0 80 af gives three.
    const std::array<Case, 8> cases{{
        {"plain \xc3\xa9 \xf0\x9f\x94\x91", "plain \xc3\xa9 \xf0\x9f\x94\x91"},
        {"\xff", std::string(kFffd)},
        {"\xc0\xaf", std::string(kFffd) + std::string(kFffd)},                           // overlong lead
        {"\xe0\x80\xaf", std::string(kFffd) + std::string(kFffd) + std::string(kFffd)},  // overlong 3-byte
        {"\xed\xa0\x80", std::string(kFffd) + std::string(kFffd) + std::string(kFffd)},  // surrogate
        {"\xf4\x90\x80\x80", std::string(kFffd) + std::string(kFffd) + std::string(kFffd) +
                                 std::string(kFffd)},  // above U+10FFFF
        {"\xf0\x9f\x94x", std::string(kFffd) + "x"},   // cut 4-byte sequence
        {"a\xe2\x82", "a" + std::string(kFffd)},
    }};
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(utf8_lossy(input), expected) << input;
}

TEST(Utf8PrefixLength, CountsScalarValuesNotBytes) {
    // Three characters take 1 + 1 + 2 = 4 bytes; a fourth adds 4 more and makes 8. A count beyond
    // the end gives the whole length.
    EXPECT_EQ(utf8_prefix_length("ab\xc3\xa9\xf0\x9f\x94\x91z", 3), 4u);
    EXPECT_EQ(utf8_prefix_length("ab\xc3\xa9\xf0\x9f\x94\x91z", 4), 8u);
    EXPECT_EQ(utf8_prefix_length("abc", 10), 3u);
    EXPECT_EQ(utf8_prefix_length("abc", 0), 0u);
}

}  // namespace

TEST(Utf8NextCodePoint, DecodesWellFormedSequencesAndRefusesTheRest) {
    struct Case {
        std::string_view bytes;
        std::optional<char32_t> value;
    };
    const std::array<Case, 9> cases{{
        {"a", U'a'},
        {"\xC3\xA9", U'\u00E9'},
        {"\xE2\x82\xAC", U'\u20AC'},
        {"\xF0\x9F\x98\x80", U'\U0001F600'},
        {"\xC0\xAF", std::nullopt},          // overlong "/"
        {"\xED\xA0\x80", std::nullopt},      // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},  // above U+10FFFF
        {"\xE2\x82", std::nullopt},          // cut short
        {"\x80", std::nullopt},              // a lone continuation byte
    }};
    for (const auto& [bytes, value] : cases) {
        std::size_t at = 0;
        EXPECT_EQ(pellix::core::utf8_next_code_point(bytes, at), value) << testing::PrintToString(bytes);
        // Success moves the offset past the sequence; a refusal leaves it at 0.
        EXPECT_EQ(at, value ? bytes.size() : 0u);
    }
}

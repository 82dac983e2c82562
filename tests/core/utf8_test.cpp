#include "core/utf8.h"

#include <array>
#include <string_view>

#include <gtest/gtest.h>

using pellix::core::utf8_lossy;
using pellix::core::utf8_prefix_length;

namespace {

constexpr std::string_view kFffd = "\xef\xbf\xbd";

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string_view input;
        std::string expected;
    };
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
    EXPECT_EQ(utf8_prefix_length("ab\xc3\xa9\xf0\x9f\x94\x91z", 3), 4u);
    EXPECT_EQ(utf8_prefix_length("ab\xc3\xa9\xf0\x9f\x94\x91z", 4), 8u);
    EXPECT_EQ(utf8_prefix_length("abc", 10), 3u);
    EXPECT_EQ(utf8_prefix_length("abc", 0), 0u);
}

}  // namespace

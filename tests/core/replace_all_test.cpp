/*
 * Checks that replace_all changes the given string in place, in one pass that goes on behind each
 * match.
 */
#include "core/replace_all.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace pellix::core {
namespace {

TEST(ReplaceAll, ReplacesEachOccurrenceOnceFromTheLeft) {
    struct Case {
        std::string_view text, from, to, expected;
    };
    // In "aaa" the match at index 0 uses up two letters, and the single "a" left cannot match
    // again, which gives "ba".
    const std::array<Case, 6> cases{{
        {"a ${x} b ${x}", "${x}", "1", "a 1 b 1"},
        {"aaa", "aa", "b", "ba"},
        // What the replacement brings in is not searched again.
        {"${p}", "${p}", "${p}${p}", "${p}${p}"},
        {"/home/u/x", "/home/u", "", "/x"},
        {"none here", "${x}", "1", "none here"},
        {"text", "", "1", "text"},
    }};
    for (const Case& c : cases) {
        std::string text(c.text);
        replace_all(text, c.from, c.to);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.from;
    }
}

}  // namespace
}  // namespace pellix::core

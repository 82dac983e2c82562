/*
 * Runs tables of requirement and version pairs through version_satisfies, one table for the Fabric
 * syntax and one for Maven ranges. The answer has three values: met, not met, or an empty optional
 * when no verdict can be given.
 */
#include "content/version_range.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace pellix::content {
namespace {

// Differs from false: callers can tell "does not fit" from "could not be judged".
constexpr std::optional<bool> kUnreadable = std::nullopt;

TEST(VersionRange, FabricPredicates) {
    struct Case {
        std::string_view requirement;
        std::string_view version;
        std::optional<bool> met;
    };
    // "~1.20.1" takes 1.20.4 but not 1.21, while "^1.20" takes 1.21.4 and stops before 2.0. A
    // pre-release sorts below its release, so 1.21-rc1 meets "<1.21", and the trailing dash in
    // ">=1.20-" lowers the bound enough to admit 1.20-pre1. Unreadable parts matter only while the
    // outcome is open: a met alternative beside "nonsense" still gives true, an unmet one gives no
    // verdict, and 1.21 already fails "<1.21" whatever "junk" means.
    const Case cases[] = {
        {">=1.20 <1.21", "1.20.1", true},
        {">=1.20 <1.21", "1.21", false},
        {">=1.20 <1.21", "1.19.4", false},
        {">=1.20- <1.21-", "1.20-pre1", true},
        {"<1.21", "1.21-rc1", true},
        {"~1.20.1", "1.20.4", true},
        {"~1.20.1", "1.21", false},
        {"~1.20.1", "1.20", false},
        {"^1.20", "1.21.4", true},
        {"^1.20", "2.0", false},
        {"1.20.x", "1.20", true},
        {"1.20.x", "1.20.6", true},
        {"1.20.x", "1.21", false},
        {"1.20.*", "1.21-pre1", false},
        {"1.20.1", "1.20.1", true},
        {"=1.20.1", "1.20.2", false},
        {">1.20.1", "1.20.1", false},
        {"<=1.20.1", "1.20.1", true},
        {"*", "1.7.10", true},
        {"", "24w14a", true},
        // An array of requirements means any of them.
        {"1.19.4 || 1.20.1", "1.20.1", true},
        {"1.19.4 || 1.20.1", "1.20.2", false},
        {"1.20.1 || nonsense", "1.20.1", true},
        {"1.20.2 || nonsense", "1.20.1", kUnreadable},
        // What cannot be read is no finding either way.
        {">=1.20", "24w14a", kUnreadable},
        {">=one", "1.20.1", kUnreadable},
        {">=1.x", "1.20.1", kUnreadable},
        {"1.x.5", "1.20.1", kUnreadable},
        {">=1.20 <1.21 junk", "1.21", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(version_satisfies(c.requirement, c.version, RangeSyntax::fabric), c.met)
            << c.requirement << " vs " << c.version;
}

TEST(VersionRange, MavenRanges) {
    struct Case {
        std::string_view requirement;
        std::string_view version;
        std::optional<bool> met;
    };
    // A square bracket includes its bound and a parenthesis excludes it; an empty side is
    // unbounded. A comma between two ranges joins them as alternatives, so 1.19.2 falls into the
    // gap between [1.18,1.19) and [1.20,1.21). A single version is readable only in square
    // brackets.
    const Case cases[] = {
        {"[1.20,1.21)", "1.20.1", true},
        {"[1.20,1.21)", "1.21", false},
        {"[1.20,1.21)", "1.20", true},
        {"(1.20,1.21]", "1.20", false},
        {"(1.20,1.21]", "1.21", true},
        {"[47,)", "47.2.0", true},
        {"[47,)", "46.0.14", false},
        {"(,1.20.1]", "1.16.5", true},
        {"[1.20.1]", "1.20.1", true},
        {"[1.20.1]", "1.20.2", false},
        {"[1.18,1.19),[1.20,1.21)", "1.20.4", true},
        {"[1.18,1.19),[1.20,1.21)", "1.19.2", false},
        // A bare version only recommends; "*" and nothing admit all.
        {"1.20.1", "1.19.2", true},
        {"*", "1.19.2", true},
        {" ", "1.19.2", true},
        {"[1.20,1.21", "1.20.1", kUnreadable},
        {"(1.20.1)", "1.20.1", kUnreadable},
        {"[a,b)", "1.20.1", kUnreadable},
        {"[1.20,1.21)", "23w13a_or_b", kUnreadable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(version_satisfies(c.requirement, c.version, RangeSyntax::maven), c.met)
            << c.requirement << " vs " << c.version;
}

}  // namespace
}  // namespace pellix::content

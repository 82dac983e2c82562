/*
 * Pins down how a metadata entry's rule list is decided against a set of operating system facts.
 * The first tests build those facts from a machine name and a kernel release; the table test then
 * parses each entry and runs it through evaluate_rules under three fixed fact sets; the last test
 * calls the version matcher directly. The tests share no mutable state, so they can run in any
 * order. The expected verdicts rest on the values in the fixture fact sets, so a change there can
 * turn rows of the table around.
 */
#include "game/rules.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <array>
#include <string_view>

#include "support/os_facts_fixtures.h"

namespace {

using nlohmann::json;
using pellix::game::evaluate_rules;
using pellix::game::rule_version_matches;
using pellix::platform::OsFacts;
using namespace pellix::testing;

TEST(OsFacts, MapsTheMachineToTheMetadataArchitectureNames) {
    struct Case {
        std::string_view machine;
        std::vector<std::string> names;
        std::string_view natives_arch;
    };
    // The names are compared as an ordered list, so a reordering fails as well as a missing alias.
    // A machine with no aliases, such as riscv64, passes through as its own single name.
    for (const auto& [machine, names, natives_arch] : std::array<Case, 4>{{
             {"x86_64", {"x64", "x86_64", "amd64"}, "64"},
             {"aarch64", {"arm64", "aarch64"}, "64"},
             {"i686", {"x86"}, "32"},
             {"riscv64", {"riscv64"}, "64"},
         }}) {
        const OsFacts facts = pellix::platform::linux_os_facts(machine, "6.1.0");
        EXPECT_EQ(facts.name, "linux");
        EXPECT_EQ(facts.version, "6.1.0");
        EXPECT_EQ(facts.arch_names, names) << machine;
        EXPECT_EQ(facts.natives_arch, natives_arch) << machine;
    }
}

TEST(OsFacts, CurrentFactsAreThisMachinesUname) {
    struct utsname names {};
    // Stops the test on failure, because the comparison below would otherwise run on the zeroed
    // struct.
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(pellix::platform::current_os_facts(),
              pellix::platform::linux_os_facts(names.machine, names.release));
}

// Rule lists as the publisher writes them, and whether they apply under Windows, Linux and macOS.
TEST(EvaluateRules, RealRuleShapesUnderEachFactSet) {
    struct Case {
        const char* name;
        const char* entry;
        bool windows, linux, macos;
    };
    // An entry without a rules array applies everywhere, and so does an empty array. Otherwise the
    // verdict starts as denied and each rule whose conditions hold overwrites it. For allow
    // followed by disallow osx, macOS goes allowed then denied, while Windows skips the second
    // rule and stays allowed. A version pattern that does not compile makes its rule not apply,
    // whereas a condition of the wrong JSON type is ignored and the rule still applies. The custom
    // resolution feature counts as true and the other features tried here as false, so requiring
    // false for the demo user holds.
    const std::array cases{
        Case{"no rules", R"({"name":"a:b:1"})", true, true, true},
        Case{"empty rules", R"({"rules":[]})", true, true, true},
        Case{"rules not an array", R"({"rules":{"action":"allow"}})", true, true, true},
        Case{"entry not an object", R"("text")", true, true, true},
        Case{"allow windows only", R"({"rules":[{"action":"allow","os":{"name":"windows"}}]})", true, false,
             false},
        Case{"allow linux only", R"({"rules":[{"action":"allow","os":{"name":"linux"}}]})", false, true,
             false},
        Case{"allow, then disallow osx (old lwjgl)",
             R"({"rules":[{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}]})", true, true,
             false},
        Case{"allow osx only (old lwjgl nightly)", R"({"rules":[{"action":"allow","os":{"name":"osx"}}]})",
             false, false, true},
        Case{"32-bit windows argument", R"({"rules":[{"action":"allow","os":{"arch":"x86"}}]})", false, false,
             false},
        Case{"x64", R"({"rules":[{"action":"allow","os":{"arch":"x64"}}]})", true, true, false},
        Case{"x86_64", R"({"rules":[{"action":"allow","os":{"arch":"x86_64"}}]})", true, true, false},
        Case{"amd64", R"({"rules":[{"action":"allow","os":{"arch":"amd64"}}]})", true, true, false},
        Case{"arm64 natives", R"({"rules":[{"action":"allow","os":{"name":"osx","arch":"arm64"}}]})", false,
             false, true},
        Case{"windows 10 version pattern",
             R"({"rules":[{"action":"allow","os":{"name":"windows","version":"^10\\."}}]})", true, false,
             false},
        Case{"version pattern searched unanchored",
             R"({"rules":[{"action":"allow","os":{"version":"19045"}}]})", true, false, false},
        Case{"version pattern that does not compile",
             R"({"rules":[{"action":"allow","os":{"version":"(10"}}]})", false, false, false},
        Case{"os of another type is no condition", R"({"rules":[{"action":"allow","os":"linux"}]})", true,
             true, true},
        Case{"name of another type is no condition", R"({"rules":[{"action":"allow","os":{"name":7}}]})",
             true, true, true},
        Case{"custom resolution feature",
             R"({"rules":[{"action":"allow","features":{"has_custom_resolution":true}}]})", true, true, true},
        Case{"custom resolution required absent",
             R"({"rules":[{"action":"allow","features":{"has_custom_resolution":false}}]})", false, false,
             false},
        Case{"demo user feature", R"({"rules":[{"action":"allow","features":{"is_demo_user":true}}]})", false,
             false, false},
        Case{"demo user required absent",
             R"({"rules":[{"action":"allow","features":{"is_demo_user":false}}]})", true, true, true},
        Case{"quick play feature",
             R"({"rules":[{"action":"allow","features":{"is_quick_play_multiplayer":true}}]})", false, false,
             false},
        Case{"empty features are no condition", R"({"rules":[{"action":"allow","features":{}}]})", true, true,
             true},
        Case{"applying rule without action denies", R"({"rules":[{"os":{"name":"linux"}}]})", false, false,
             false},
        Case{"unknown action denies", R"({"rules":[{"action":"permit"}]})", false, false, false},
        Case{"rule that is not an object denies", R"({"rules":[{"action":"allow"},"allow"]})", false, false,
             false},
        Case{"last applying rule wins",
             R"({"rules":[{"action":"disallow"},{"action":"allow","os":{"name":"linux"}}]})", false, true,
             false},
        Case{"no rule applies", R"({"rules":[{"action":"allow","os":{"name":"haiku"}}]})", false, false,
             false},
    };
    for (const Case& c : cases) {
        // A malformed literal makes parse throw, so a typo in the table fails the test instead of
        // passing as a denied entry.
        const json entry = json::parse(c.entry);
        EXPECT_EQ(evaluate_rules(entry, windows_facts()), c.windows) << c.name << " (windows)";
        EXPECT_EQ(evaluate_rules(entry, linux_facts()), c.linux) << c.name << " (linux)";
        EXPECT_EQ(evaluate_rules(entry, macos_facts()), c.macos) << c.name << " (macos)";
    }
}

TEST(EvaluateRules, VersionPatternsOfThePublisherMatchAsUsual) {
    // The C++ literal yields the regex ^10\. with an escaped dot. The anchor is what rejects
    // 6.10.1, which contains "10." further in.
    EXPECT_TRUE(rule_version_matches("^10\\.", "10.0.22631"));
    EXPECT_FALSE(rule_version_matches("^10\\.", "6.10.1"));
    // The first alternative matches the leading "6.1"; the rest of the string needs no match,
    // since this is a search and not a full match.
    EXPECT_TRUE(rule_version_matches("^6\\.[0-9]+|^5\\.", "6.1.0-18-amd64"));
    EXPECT_TRUE(rule_version_matches("^5\\.", "5.15.0"));
    EXPECT_FALSE(rule_version_matches("^10\\.", ""));
    // The unclosed bracket is a pattern error, which is reported as no match rather than thrown.
    EXPECT_FALSE(rule_version_matches("[", "anything"));
    // A pattern with catastrophic backtracking hits the match limit and simply does not match.
    EXPECT_FALSE(rule_version_matches("^(a+)+$", std::string(64, 'a') + "b"));
}

}  // namespace

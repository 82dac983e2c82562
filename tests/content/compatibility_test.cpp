/*
 * Checks the message and the JSON context that compatibility_error derives from a
 * CompatibilityIssue. One table pairs each reason with its expected text while the other fields
 * stay fixed, so messages can differ only through the reason.
 */
#include "content/compatibility.h"

#include <gtest/gtest.h>

namespace pellix::content {
namespace {

TEST(CompatibilityError, MessageFollowsTheReasonAndContextCarriesEveryField) {
    struct Case {
        std::string reason;
        std::string message;
    };
    const Case cases[] = {
        {"loader", "Sodium requires fabric; this instance uses forge"},
        {"minecraft", "Sodium requires fabric; this instance uses forge"},
        {"loader_version", "Sodium requires fabric; this instance uses forge"},
        {"conflict", "Sodium conflicts with Rubidium forge (sodium)"},
        {"duplicate", "Sodium conflicts with Rubidium forge (sodium)"},
        {"server_only", "Sodium is a server-only mod and cannot run in this client instance"},
        {"dependency_missing", "Sodium requires sodium fabric; this dependency is not installed or enabled"},
        {"dependency_version", "Sodium requires sodium fabric; installed: Rubidium forge"},
        {"no_release", "Sodium: required fabric; actual forge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The arguments are reason, name, required and actual in that order. dependency and other
        // are not among them and must start out empty, so a caller that needs them sets them
        // afterwards.
        CompatibilityIssue issue = new_compatibility_issue(c.reason, "Sodium", "fabric", "forge");
        EXPECT_TRUE(issue.dependency.empty());
        EXPECT_TRUE(issue.other.empty());
        // The values are distinct, so a swapped field shows up in the text: "Sodium conflicts with
        // Rubidium forge (sodium)" is name, other, actual and then dependency in brackets.
        issue.dependency = "sodium";
        issue.other = "Rubidium";
        const core::BackendError error = compatibility_error("content_incompatible", issue);
        EXPECT_EQ(error.code, "content_incompatible");
        EXPECT_EQ(error.message, c.message);
        // Must stop the test here, as the next check dereferences the context.
        ASSERT_TRUE(error.context);
        EXPECT_EQ(*error.context, (nlohmann::json{{"reason", c.reason},
                                                  {"name", "Sodium"},
                                                  {"required", "fabric"},
                                                  {"actual", "forge"},
                                                  {"dependency", "sodium"},
                                                  {"other", "Rubidium"}}));
    }
}

}  // namespace
}  // namespace pellix::content

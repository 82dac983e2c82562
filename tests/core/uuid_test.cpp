/*
 * Generates 200 identifiers and checks their length, hyphen positions, lower-case hex digits,
 * version and variant, then that no two are equal.
 */
#include "core/uuid.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

TEST(NewUuidV4, IsLowerCaseHyphenatedVersionFourWithTheStandardVariant) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = pellix::core::new_uuid_v4();
        ASSERT_EQ(uuid.size(), 36u);
        for (std::size_t at = 0; at < uuid.size(); ++at) {
            if (at == 8 || at == 13 || at == 18 || at == 23) {
                EXPECT_EQ(uuid[at], '-') << uuid;
            } else {
                EXPECT_NE(std::string("0123456789abcdef").find(uuid[at]), std::string::npos) << uuid;
            }
        }
        EXPECT_EQ(uuid[14], '4') << uuid;
        // The variant fixes this digit's top two bits at 10, which leaves 1000 to 1011, or 8 to b.
        EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 200u);
}

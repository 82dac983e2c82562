#include "platform/secret_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pellix::platform {
namespace {

// Every byte the string owns is zero afterwards, not only the ones of its length.
void expect_wiped(const std::string& text) {
    EXPECT_TRUE(text.empty());
    for (std::size_t i = 0; i < text.capacity(); ++i)
        ASSERT_EQ(text.data()[i], '\0') << i;
}

TEST(SecretText, WipesAPlainStringThatHeldASecret) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{7}, std::size_t{200}}) {
        std::string key(length, 'k');
        key.reserve(length + 50);
        SecretText::wipe(key);
        expect_wiped(key);
    }
}

TEST(SecretText, FillsInPlaceAndWipesWhenTold) {
    SecretText secret;
    secret.text().assign(64, 's');
    EXPECT_EQ(secret.view(), std::string(64, 's'));
    secret.wipe();
    EXPECT_TRUE(secret.empty());
    SecretText moved_from{std::string(40, 'm')};
    const SecretText moved{std::move(moved_from)};
    EXPECT_EQ(moved.view(), std::string(40, 'm'));
    EXPECT_TRUE(moved_from.empty());
}

}  // namespace
}  // namespace pellix::platform

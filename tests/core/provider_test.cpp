/*
 * Checks that provider_name and parse_provider undo each other for the two providers, and that the
 * near misses in the table parse to nullopt.
 */
#include "core/provider.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>

namespace pellix::core {
namespace {

TEST(Provider, ParsesExactlyTheTwoStoredNames) {
    struct Case {
        std::string_view name;
        std::optional<Provider> provider;
    };
    // Matching is exact: a change of case or one trailing space is refused, not normalised.
    const std::array<Case, 8> cases{{
        {"modrinth", Provider::modrinth},
        {"curseforge", Provider::curseforge},
        {"Modrinth", std::nullopt},
        {"CurseForge", std::nullopt},
        {"modrinth ", std::nullopt},
        {"mrpack", std::nullopt},
        {"local", std::nullopt},
        {"", std::nullopt},
    }};
    for (const auto& [name, provider] : cases)
        EXPECT_EQ(parse_provider(name), provider) << name;
}

TEST(Provider, WritesBackTheNameItWasParsedFrom) {
    for (const Provider provider : {Provider::modrinth, Provider::curseforge})
        EXPECT_EQ(parse_provider(provider_name(provider)), provider) << provider_name(provider);
    // The literals pin the spelling itself, as the round trip above would still pass if both
    // functions changed together.
    EXPECT_EQ(provider_name(Provider::modrinth), "modrinth");
    EXPECT_EQ(provider_name(Provider::curseforge), "curseforge");
}

}  // namespace
}  // namespace pellix::core

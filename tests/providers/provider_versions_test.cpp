/*
 * Checks how provider versions, given as JSON, are matched to an instance and put in order, using
 * small hand-written data. Two table-driven tests pin down the single rules: whether a version
 * fits an instance, and whether an installed item can run a shader's loader. Two further tests
 * give whole answers to select_compatible_versions and compare the ids that come back, so that
 * filtering and order are checked together. The small builders supply an instance, an installed
 * item and a fitting version, so a test spells out only what it varies.
 */
#include "providers/provider_versions.h"

#include <gtest/gtest.h>

#include <array>

namespace pellix::providers {
namespace {

using nlohmann::json;

// The game version is fixed at 1.20.1, and the version data in the tests is written against it;
// changing it here turns most expected matches into refusals.
core::Instance instance(std::string loader) {
    core::Instance record;
    record.id = "pack";
    record.minecraft = "1.20.1";
    record.loader = std::move(loader);
    return record;
}

TEST(VersionMatchesInstance, GameVersionAlwaysThenTheKindsOwnRule) {
    struct Case {
        std::string_view name;
        std::string_view version;
        std::string_view loader;
        std::string_view kind;
        bool fits;
    };
    // Some rows guard against near misses. "1.20.10" and "1.20" both resemble 1.20.1, so only a
    // comparison of whole strings refuses them. The vanilla row lists the instance's own loader
    // and still must not fit a mod. The data pack row fits a vanilla instance because "datapack"
    // is looked up in the list instead of the instance's loader.
    const std::array<Case, 12> cases{{
        {"mod on its loader", R"({"game_versions":["1.20.1"],"loaders":["fabric"]})", "fabric", "mod", true},
        {"mod on another loader", R"({"game_versions":["1.20.1"],"loaders":["forge"]})", "fabric", "mod",
         false},
        {"vanilla fits no mod", R"({"game_versions":["1.20.1"],"loaders":["vanilla"]})", "vanilla", "mod",
         false},
        {"other game version", R"({"game_versions":["1.20.10","1.20"],"loaders":["fabric"]})", "fabric",
         "mod", false},
        {"game versions not an array", R"({"game_versions":"1.20.1","loaders":["fabric"]})", "fabric", "mod",
         false},
        {"non-strings ignored", R"({"game_versions":[1,"1.20.1"],"loaders":[null,"fabric"]})", "fabric",
         "mod", true},
        {"loader case matters", R"({"game_versions":["1.20.1"],"loaders":["Fabric"]})", "fabric", "mod",
         false},
        {"data pack needs the datapack loader", R"({"game_versions":["1.20.1"],"loaders":["fabric"]})",
         "vanilla", "datapack", false},
        {"data pack", R"({"game_versions":["1.20.1"],"loaders":["datapack"]})", "vanilla", "datapack", true},
        {"resource pack needs only the game", R"({"game_versions":["1.20.1"]})", "vanilla", "resourcepack",
         true},
        {"shader needs only the game", R"({"game_versions":["1.20.1"],"loaders":["iris"]})", "fabric",
         "shader", true},
        {"modpack never", R"({"game_versions":["1.20.1"],"loaders":["fabric"]})", "fabric", "modpack", false},
    }};
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed name tells which
    // row failed.
    for (const Case& c : cases)
        EXPECT_EQ(version_matches_instance(json::parse(c.version), instance(std::string(c.loader)),
                                           core::parse_content_kind(c.kind)),
                  c.fits)
            << c.name;
}

// Builds an item with exactly one mod id. Its kind is deliberately not mod, so a lookup that
// filtered on the kind would fail the cases that expect support.
content::Item mod_with(std::string mod_id, bool enabled, bool missing) {
    content::Item item;
    item.kind = core::ContentKind::resourcepack;  // the kind plays no part
    item.mod_ids = {std::move(mod_id)};
    item.enabled = enabled;
    item.missing = missing;
    return item;
}

TEST(ShaderLoaderSupported, NeedsAnEnabledPresentItemWithTheLoadersModId) {
    struct Case {
        std::string_view name;
        std::string_view loaders;
        content::Item item;
        bool supported;
    };
    // One usable loader in the list is enough: canvas has no matching item, but optifine has. The
    // "vanilla" row has an item with that very mod id and is still refused, so equal names alone
    // do not make a loader supported.
    const std::array<Case, 7> cases{{
        {"iris through oculus", R"(["iris"])", mod_with("oculus", true, false), true},
        {"disabled", R"(["iris"])", mod_with("oculus", false, false), false},
        {"missing", R"(["iris"])", mod_with("iris", true, true), false},
        {"optifine", R"(["canvas","optifine"])", mod_with("optifine", true, false), true},
        {"wrong loader", R"(["optifine"])", mod_with("iris", true, false), false},
        {"unknown loader", R"(["vanilla"])", mod_with("vanilla", true, false), false},
        {"letter case", R"(["Iris"])", mod_with("iris", true, false), false},
    }};
    for (const Case& c : cases) {
        const json version{{"loaders", json::parse(c.loaders)}};
        EXPECT_EQ(shader_loader_supported(version, std::span(&c.item, 1)), c.supported) << c.name;
    }
    // Both sides must be there: no installed items means no support, and so does a version without
    // a "loaders" key, even beside a usable item.
    EXPECT_FALSE(shader_loader_supported(json{{"loaders", {"iris"}}}, {}));
    const content::Item item = mod_with("iris", true, false);
    EXPECT_FALSE(shader_loader_supported(json::object(), std::span(&item, 1)));
}

// Without a date the key is left out altogether, not set to null. The fixed lists fit
// instance("fabric") as a mod.
json version(std::string id, std::string type, std::optional<std::string> date) {
    json v{{"id", std::move(id)},
           {"version_type", std::move(type)},
           {"game_versions", {"1.20.1"}},
           {"loaders", {"fabric"}}};
    if (date) v["date_published"] = *date;
    return v;
}

std::vector<std::string> ids(const std::vector<json>& versions) {
    std::vector<std::string> out;
    for (const json& v : versions)
        out.push_back(v.at("id"));
    return out;
}

// The four releases come first: rel-new (2023) before rel-old (2022), then undated-1 and undated-2
// as they stood in the answer, which needs a sort that keeps ties in order. beta-new is the newest
// of all and still follows them. With the flag false the beta and the alpha drop out.
TEST(SelectCompatibleVersions, ReleasesFirstThenNewestWithUndatedLastInAnswerOrder) {
    const json::array_t answer{
        version("undated-1", "release", std::nullopt),
        version("beta-new", "beta", "2024-05-01T00:00:00Z"),
        version("rel-old", "release", "2022-01-01T00:00:00Z"),
        version("undated-2", "release", std::nullopt),
        version("rel-new", "release", "2023-01-01T00:00:00Z"),
        version("alpha", "alpha", "2021-01-01T00:00:00Z"),
    };
    EXPECT_EQ(
        ids(select_compatible_versions(answer, instance("fabric"), core::ContentKind::mod, true, {})),
        (std::vector<std::string>{"rel-new", "rel-old", "undated-1", "undated-2", "beta-new", "alpha"}));
    EXPECT_EQ(ids(select_compatible_versions(answer, instance("fabric"), core::ContentKind::mod, false, {})),
              (std::vector<std::string>{"rel-new", "rel-old", "undated-1", "undated-2"}));

    // When pre-releases are not wanted and nothing else exists, the result is empty; there is no
    // falling back to a beta.
    const json::array_t only_betas{version("b", "beta", "2024-01-01"), version("a", "alpha", "2024-02-01")};
    EXPECT_TRUE(select_compatible_versions(only_betas, instance("fabric"), core::ContentKind::mod, false, {})
                    .empty());
    EXPECT_TRUE(
        select_compatible_versions(answer, instance("fabric"), core::parse_content_kind("modpack"), true, {})
            .empty());
}

TEST(SelectCompatibleVersions, ShaderVersionsNeedTheInstalledLoader) {
    json iris = version("iris", "release", "2024-01-01");
    iris["loaders"] = {"iris"};
    // This version is the newer one and would lead the result if it were not filtered out. Only
    // oculus is installed, which serves iris but not optifine, and the forge instance shows that
    // its own loader is not compared with a shader's list.
    json optifine = version("optifine", "release", "2024-02-01");
    optifine["loaders"] = {"optifine"};
    const content::Item oculus = mod_with("oculus", true, false);
    EXPECT_EQ(ids(select_compatible_versions({iris, optifine}, instance("forge"), core::ContentKind::shader,
                                             false, std::span(&oculus, 1))),
              (std::vector<std::string>{"iris"}));
}

}  // namespace
}  // namespace pellix::providers

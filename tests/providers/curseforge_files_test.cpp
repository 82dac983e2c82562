#include "providers/curseforge/curseforge_files.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "curseforge_fixture.h"

namespace {

using nlohmann::json;
using pellix::testing::CannedAnswer;
using pellix::testing::CurseForgeBackend;
namespace cf = pellix::providers::curseforge;

TEST(CurseForgeId, ReadsUnsignedThirtyTwoBitDecimals) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> id;
    };
    const std::array<Case, 12> cases{{
        {"42", 42},
        {"+42", 42},
        {"007", 7},
        {"4294967295", 4294967295u},
        {"0", 0},
        {"4294967296", {}},
        {"99999999999999999999999", {}},
        {"-1", {}},
        {" 42", {}},
        {"", {}},
        {"+", {}},
        {"4x", {}},
    }};
    for (const Case& c : cases) {
        const auto parsed = cf::parse_curseforge_id(c.text);
        ASSERT_EQ(parsed.has_value(), c.id.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(*parsed, *c.id) << c.text;
        } else {
            EXPECT_EQ(parsed.error().code, "provider_project") << c.text;
            EXPECT_EQ(parsed.error().message, "Invalid CurseForge ID") << c.text;
        }
    }
}

TEST(CurseForgeFileToVersion, ConvertsEveryMember) {
    const json file = json::parse(R"({
        "id": 4711, "modId": 42, "displayName": "Mod 1.2", "releaseType": 1,
        "gameVersions": ["1.20.1", "NeoForge", 7, "Client", "neo forge", "FABRIC"],
        "fileDate": "2024-05-01T10:00:00Z",
        "dependencies": [{"modId": 5, "relationType": 3}, {"modId": 6, "relationType": 2},
                         {"modId": 7, "relationType": 1}, {"modId": -8, "relationType": 5}, {"relationType": 6}],
        "fileName": "mod-1.2.jar", "downloadUrl": null, "fileLength": 99,
        "hashes": [{"algo": 2, "value": "md5"}, {"algo": 1, "value": "abc"}],
        "extra": "dropped"})");
    const json expected = json::parse(R"({
        "provider": "curseforge", "id": "4711", "project_id": "42", "name": "Mod 1.2", "version_number": "Mod 1.2",
        "version_type": "release", "game_versions": ["1.20.1", "NeoForge", "Client", "neo forge", "FABRIC"],
        "loaders": ["neoforge", "neoforge", "fabric", "datapack"], "date_published": "2024-05-01T10:00:00Z",
        "dependencies": [
            {"project_id": "5", "version_id": null, "dependency_type": "required"},
            {"project_id": "6", "version_id": null, "dependency_type": "optional"},
            {"project_id": "7", "version_id": null, "dependency_type": "embedded"},
            {"project_id": "0", "version_id": null, "dependency_type": "incompatible"},
            {"project_id": "0", "version_id": null, "dependency_type": "embedded"}],
        "files": [{"filename": "mod-1.2.jar", "url": null, "size": 99, "hashes": {"sha1": "abc"}, "primary": true}],
        "changelog": null})");
    EXPECT_EQ(cf::curseforge_file_to_version(file, pellix::core::ProjectKind::datapack), expected);

    const json odd = cf::curseforge_file_to_version(
        json::parse(R"({"id": 1.5, "modId": "42", "releaseType": 3, "gameVersions": "1.20.1",
                        "hashes": [{"algo": 2, "value": "x"}]})"),
        pellix::core::ProjectKind::mod);
    EXPECT_EQ(odd["id"], "0");
    EXPECT_EQ(odd["project_id"], "0");
    EXPECT_EQ(odd["name"], nullptr);
    EXPECT_EQ(odd["version_type"], "alpha");
    EXPECT_EQ(odd["game_versions"], json::array());
    EXPECT_EQ(odd["loaders"], json::array());
    EXPECT_EQ(odd["files"][0]["hashes"], json({{"sha1", nullptr}}));
    EXPECT_EQ(cf::curseforge_file_to_version(json::parse(R"({"releaseType": 2})"),
                                             pellix::core::ProjectKind::mod)["version_type"],
              "beta");
    EXPECT_EQ(cf::curseforge_file_to_version(json(17), pellix::core::ProjectKind::mod)["dependencies"],
              json::array());
}

json file(int id, int release, std::string date, json game_versions) {
    return json{{"id", id},
                {"modId", 42},
                {"displayName", "v" + std::to_string(id)},
                {"releaseType", release},
                {"gameVersions", std::move(game_versions)},
                {"fileDate", std::move(date)},
                {"fileName", "f" + std::to_string(id) + ".jar"},
                {"downloadUrl", "https://edge.forgecdn.net/files/" + std::to_string(id)},
                {"fileLength", 10},
                {"hashes", json::array({{{"algo", 1}, {"value", std::string(40, 'a')}}})}};
}

// Answers mods/42/files page by page from `count` files claiming `total`, each file fitting.
void serve_pages(CurseForgeBackend& fixture, int count, int total) {
    fixture.api.on("/v1/mods/42/files", [count, total](const httplib::Request& req) {
        const int index = std::stoi(req.get_param_value("index"));
        const int size = std::stoi(req.get_param_value("pageSize"));
        json data = json::array();
        for (int at = index; at < std::min(index + size, count); ++at)
            data.push_back(file(at + 1, 1, "2024-01-01", {"1.20.1", "Fabric"}));
        return CannedAnswer{200, json{{"data", data}, {"pagination", {{"totalCount", total}}}}.dump()};
    });
}

TEST(CurseForgeFileList, PagesUntilTheDeclaredTotal) {
    struct Case {
        int files;
        int total;
        std::size_t requests;
        std::size_t listed;
    };
    const std::array<Case, 4> cases{{{50, 50, 1, 50}, {51, 51, 2, 51}, {0, 0, 1, 0}, {120, 60, 2, 100}}};
    for (const Case& c : cases) {
        CurseForgeBackend fixture;
        fixture.environment.set("PELLIX_CURSEFORGE_API_KEY", "key");
        serve_pages(fixture, c.files, c.total);
        const auto listed = cf::list_curseforge_files(*fixture.backend, fixture.access(),
                                                      pellix::core::ProjectKind::mod, "42", "", "", false);
        ASSERT_TRUE(listed) << listed.error().message;
        EXPECT_EQ(listed->size(), c.listed) << c.files;
        const auto seen = fixture.api.requests();
        ASSERT_EQ(seen.size(), c.requests) << c.files;
        EXPECT_EQ(seen[0].query, "index=0&pageSize=50");
        if (seen.size() > 1) {
            EXPECT_EQ(seen[1].query, "index=50&pageSize=50");
        }
    }
}

TEST(CurseForgeFileList, StopsAtTenThousandPositionsAndOnBadPages) {
    CurseForgeBackend fixture;
    fixture.environment.set("PELLIX_CURSEFORGE_API_KEY", "key");
    serve_pages(fixture, 20'000, 20'000);
    const auto endless = cf::list_curseforge_files(*fixture.backend, fixture.access(),
                                                   pellix::core::ProjectKind::mod, "42", "", "", false);
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().code, "metadata");
    EXPECT_EQ(endless.error().message, "Too many CurseForge file versions");
    const auto seen = fixture.api.requests();
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(seen.back().query, "index=9950&pageSize=50");

    for (const std::string_view body : {R"({"data":{"id":1}})", R"({"pagination":{"totalCount":5}})", "[]"}) {
        fixture.api.on("/v1/mods/42/files", [body](const httplib::Request&) {
            return CannedAnswer{200, std::string(body)};
        });
        const auto bad = cf::list_curseforge_files(*fixture.backend, fixture.access(),
                                                   pellix::core::ProjectKind::mod, "42", "", "", false);
        ASSERT_FALSE(bad) << body;
        EXPECT_EQ(bad.error().message, "CurseForge versions missing") << body;
    }
    // A later page that fails drops the versions gathered so far.
    fixture.api.on("/v1/mods/42/files", [](const httplib::Request& req) {
        if (req.get_param_value("index") != "0") return CannedAnswer{503, "{}"};
        return CannedAnswer{
            200, json{{"data", {file(1, 1, "d", {"1.20.1"})}}, {"pagination", {{"totalCount", 2}}}}.dump()};
    });
    EXPECT_EQ(cf::list_curseforge_files(*fixture.backend, fixture.access(), pellix::core::ProjectKind::mod,
                                        "42", "", "", false)
                  .error()
                  .code,
              "provider_unavailable");

    const auto invalid = cf::list_curseforge_files(*fixture.backend, fixture.access(),
                                                   pellix::core::ProjectKind::mod, "-42", "", "", false);
    EXPECT_EQ(invalid.error().code, "provider_project");
}

TEST(CurseForgeFileList, FiltersByGameLoaderAndChannelAndSortsReleasesFirst) {
    CurseForgeBackend fixture;
    fixture.environment.set("PELLIX_CURSEFORGE_API_KEY", "key");
    const json files = json::array({
        file(1, 1, "2024-01-01", {"1.20.1", "Fabric"}),
        file(2, 2, "2024-06-01", {"1.20.1", "Fabric"}),
        file(3, 1, "2024-03-01", {"1.20.1", "Forge"}),
        file(4, 1, "2024-05-01", {"1.19.2", "Fabric"}),
        file(5, 3, "2024-07-01", {"1.20.1", "Fabric"}),
        file(6, 1, "2024-04-01", {"1.20.1", "fabric"}),
    });
    fixture.api.set("/v1/mods/42/files", json{{"data", files}, {"pagination", {{"totalCount", 6}}}});
    const auto ids = [&](std::string_view kind, std::string_view game, std::string_view loader, bool beta) {
        json out = json::array();
        const auto listed =
            cf::list_curseforge_files(*fixture.backend, fixture.access(),
                                      pellix::core::parse_project_kind(kind), "42", game, loader, beta);
        EXPECT_TRUE(listed) << listed.error().message;
        for (const json& version : listed.value_or(std::vector<json>{}))
            out.push_back(version["id"]);
        return out;
    };
    EXPECT_EQ(ids("mod", "1.20.1", "fabric", false), json({"6", "1"}));
    EXPECT_EQ(fixture.api.requests().back().query, "index=0&pageSize=50&gameVersion=1.20.1&modLoaderType=4");
    EXPECT_EQ(ids("mod", "1.20.1", "fabric", true), json({"6", "1", "5", "2"}));
    EXPECT_EQ(ids("resourcepack", "1.20.1", "fabric", false), json({"6", "3", "1"}));
    EXPECT_EQ(fixture.api.requests().back().query, "index=0&pageSize=50&gameVersion=1.20.1");
    EXPECT_EQ(ids("mod", "1.20.1", "vanilla", false), json::array());
    EXPECT_EQ(fixture.api.requests().back().query, "index=0&pageSize=50&gameVersion=1.20.1");
    EXPECT_EQ(ids("modpack", "", "", false), json({"4", "6", "3", "1"}));
    EXPECT_EQ(fixture.api.requests().back().query, "index=0&pageSize=50");
}

}  // namespace

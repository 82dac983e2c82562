/*
 * Drives the catalog functions against two fake servers, one for Modrinth and one for CurseForge,
 * and compares both the JSON that comes back and the query that was sent. A test stores canned
 * answers by path on a fake, calls a function, then reads the fake's request log. Calls that must
 * be refused early are proved by a request count that does not move. The CurseForge tests share
 * one sample record, so the expected titles, galleries and error cases all trace back to it.
 */
#include "providers/catalog.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "curseforge_fixture.h"
#include "modrinth_fixture.h"
#include "providers/curseforge/curseforge_project.h"
#include "providers/modrinth/modrinth_api.h"

namespace {

using nlohmann::json;
using pellix::testing::CannedAnswer;
using pellix::testing::CurseForgeBackend;
namespace providers = pellix::providers;
namespace cf = pellix::providers::curseforge;

// Both providers on loopback; CurseForge through the direct API with a key.
struct Catalog : CurseForgeBackend {
    // The body runs after every member is built, so modrinth is ready here although it is declared
    // further down. The key has to be in the environment before a test makes its first CurseForge
    // call.
    Catalog() {
        network->map(modrinth.server());
        environment.set("PELLIX_CURSEFORGE_API_KEY", "key");
    }
    pellix::testing::FakeModrinth modrinth;
};

// Mixes good entries with ones the conversion has to cope with: an author without a name, a bare
// number among the categories and the screenshots, a repeated category, and loader names in
// between game versions. Each call parses a new object, so a test may alter its copy.
json mod_record() {
    return json::parse(R"({
        "id": 238222, "classId": 6, "slug": "jei", "name": "JEI", "summary": "Items", "downloadCount": 5,
        "logo": {"url": "https://media.forgecdn.net/logo.png"},
        "authors": [{"name": "mezz"}, {"id": 2}, {"name": "other"}],
        "categories": [{"name": "Utility"}, {"name": "API"}, {"name": "Utility"}, 7],
        "latestFiles": [{"gameVersions": ["1.20.1", "Forge", "NeoForge", "Client", "1.20"]},
                        {"gameVersions": ["1.9", "1.10", "Neo Forge", "fabric"]}],
        "latestFilesIndexes": [{"gameVersion": "1.20.1"}, {"gameVersion": "Snapshot"}],
        "screenshots": [{"url": "https://media.forgecdn.net/a.png", "title": "A"}, 4],
        "links": {"websiteUrl": "https://www.curseforge.com/jei", "sourceUrl": "https://example.org/src"},
        "dateModified": "2024-02-02", "dateCreated": "2020-01-01", "allowModDistribution": null,
        "gamePopularityRank": 3})");
}

// Covers the full record, a nearly empty one and records that are refused.
TEST(CurseForgeProject, ConvertsAModRecordIntoTheProjectShape) {
    const auto project = cf::curseforge_mod_to_project(mod_record());
    ASSERT_TRUE(project) << project.error().message;
    // Loader names are taken out of the version lists, lowercased and merged, so "NeoForge" and
    // "Neo Forge" give one "neoforge"; "Client" vanishes. Versions are unique and sorted as text,
    // which puts "1.10" before "1.9". Categories start with the loaders and keep the repeated
    // "Utility". The nameless author and the category 7 are dropped, but the screenshot 4 stays as
    // an entry of nulls. A null allowModDistribution still counts as allowed.
    const json expected = json::parse(R"({
        "download_allowed": true, "provider": "curseforge", "id": "238222", "project_id": "238222",
        "slug": "jei", "title": "JEI", "description": "Items", "icon_url": "https://media.forgecdn.net/logo.png",
        "downloads": 5, "author": "mezz, other", "pellix_authors": ["mezz", "other"], "project_type": "mod",
        "categories": ["fabric", "forge", "neoforge", "Utility", "API", "Utility"],
        "loaders": ["fabric", "forge", "neoforge"],
        "game_versions": ["1.10", "1.20", "1.20.1", "1.9", "Snapshot"],
        "versions": ["1.10", "1.20", "1.20.1", "1.9", "Snapshot"],
        "gallery": [{"url": "https://media.forgecdn.net/a.png", "title": "A"}, {"url": null, "title": null}],
        "updated": "2024-02-02", "published": "2020-01-01", "date_modified": "2024-02-02",
        "source_url": "https://example.org/src", "issues_url": null, "website_url": "https://www.curseforge.com/jei",
        "followers": 0})");
    EXPECT_EQ(*project, expected);

    // A supported classId is enough for a conversion. Absent fields fall back to "0" for the id,
    // an empty author, an empty gallery and a null icon, while isAvailable false turns
    // download_allowed off.
    json bare = json::parse(R"({"classId": 6945, "isAvailable": false})");
    const auto minimal = cf::curseforge_mod_to_project(bare);
    ASSERT_TRUE(minimal);
    EXPECT_EQ((*minimal)["project_type"], "datapack");
    EXPECT_EQ((*minimal)["id"], "0");
    EXPECT_EQ((*minimal)["author"], "");
    EXPECT_EQ((*minimal)["gallery"], json::array());
    EXPECT_EQ((*minimal)["icon_url"], nullptr);
    EXPECT_FALSE((*minimal)["download_allowed"]);

    // The class must be a known integer: 6.0 is refused although it equals 6, just like the
    // unknown 17. A record without a class, a null and an array end in the same error, so a caller
    // need not check the shape first.
    for (const json& record : {json::parse(R"({"classId": 17})"), json::parse(R"({"classId": 6.0})"),
                               json::parse(R"({"name": "x"})"), json(nullptr), json::array()}) {
        const auto refused = cf::curseforge_mod_to_project(record);
        ASSERT_FALSE(refused) << record.dump();
        EXPECT_EQ(refused.error().message, "Unsupported CurseForge project class");
    }
}

TEST(CatalogSearch, CurseForgeSearchSendsTheFiltersAndBoundsThePage) {
    // The offset and limit are what the caller asks for; the query is the complete string the
    // server must receive, so parameter order matters too.
    struct Case {
        std::string_view kind;
        std::string_view loader;
        std::string_view category;
        std::uint32_t offset;
        std::uint32_t limit;
        std::string_view query;  // as sent
    };
    // The page size sent is the limit held between 1 and 50 and cut so that the page ends at
    // result 10000. Offset 9990 with limit 50 sends 10, offset 9999 with limit 20 sends 1, limit 0
    // sends 1 and limit 100 sends 50. The loader is sent for the mod row with "fabric" and the
    // modpack row with "neoforge"; the shader row has "fabric" too but sends none. The category
    // goes out as typed, with its leading zeros.
    const std::array<Case, 6> cases{{
        {"mod", "fabric", "", 0, 20,
         "gameId=432&classId=6&searchFilter=iron+chest&sortField=6&sortOrder=desc&index=0&pageSize=20"
         "&gameVersion=1.20.1&modLoaderType=4"},
        {"mod", "Fabric", "0042", 9999, 20,
         "gameId=432&classId=6&searchFilter=iron+chest&sortField=6&sortOrder=desc&index=9999&pageSize=1"
         "&gameVersion=1.20.1&categoryId=0042"},
        {"shader", "fabric", "", 0, 0,
         "gameId=432&classId=6552&searchFilter=iron+chest&sortField=6&sortOrder=desc&index=0&pageSize=1"
         "&gameVersion=1.20.1"},
        {"modpack", "neoforge", "", 40, 100,
         "gameId=432&classId=4471&searchFilter=iron+chest&sortField=6&sortOrder=desc&index=40&pageSize=50"
         "&gameVersion=1.20.1&modLoaderType=6"},
        {"datapack", "vanilla", "", 9990, 50,
         "gameId=432&classId=6945&searchFilter=iron+chest&sortField=6&sortOrder=desc&index=9990&pageSize=10"
         "&gameVersion=1.20.1"},
        {"resourcepack", "", "", 1, 1,
         "gameId=432&classId=12&searchFilter=iron+chest&sortField=6&sortOrder=desc&index=1&pageSize=1"
         "&gameVersion=1.20.1"},
    }};
    Catalog catalog;
    // The total is far above the reachable range, so the expected total_hits of 10000 shows that
    // it is capped.
    catalog.api.set("/v1/mods/search",
                    json{{"data", json::array({mod_record()})}, {"pagination", {{"totalCount", 250000}}}});
    for (const Case& c : cases) {
        // Empties the request log but leaves the canned answer in place, so requests()[0] below
        // belongs to this case.
        catalog.api.clear();
        const auto page = providers::search_curseforge(
            *catalog.backend, catalog.access(), pellix::core::parse_project_kind(c.kind), "iron chest",
            "downloads", "1.20.1", c.loader, c.category, c.offset, c.limit);
        ASSERT_TRUE(page) << c.kind << ": " << page.error().message;
        ASSERT_EQ(catalog.api.count(), 1u);
        EXPECT_EQ(catalog.api.requests()[0].query, c.query) << c.kind;
        // The page repeats the caller's own numbers, not the adjusted ones: the shader row reports
        // limit 0 although pageSize=1 was sent.
        EXPECT_EQ((*page)["offset"], c.offset);
        EXPECT_EQ((*page)["limit"], c.limit);
        EXPECT_EQ((*page)["total_hits"], 10000);
    }
    // An empty version, loader or category leaves its parameter out, whereas an empty search text
    // is still sent as a bare searchFilter.
    const auto page =
        providers::search_curseforge(*catalog.backend, catalog.access(), pellix::core::ProjectKind::mod, "",
                                     "relevance", "", "", "", 0, 20);
    ASSERT_TRUE(page);
    EXPECT_EQ(catalog.api.requests().back().query,
              "gameId=432&classId=6&searchFilter=&sortField=1&sortOrder=desc&index=0&pageSize=20");
    ASSERT_EQ((*page)["hits"].size(), 1u);
    EXPECT_EQ((*page)["hits"][0]["title"], "JEI");
    // A search hit carries its gallery as plain URLs, unlike the url and title objects of the
    // converted project. The sample's screenshot 4 has no URL and leaves no entry here.
    EXPECT_EQ((*page)["hits"][0]["gallery"], json({"https://media.forgecdn.net/a.png"}));
}

// The first half needs no canned answer, because none of its calls may reach the server. The
// second half feeds answers of the wrong shape.
TEST(CatalogSearch, CurseForgeSearchRefusesBeforeAnyRequestAndChecksTheAnswer) {
    struct Case {
        std::string_view kind;
        std::string_view sort;
        std::string_view category;
        std::uint32_t offset;
        std::string_view code;
        std::string_view message;
    };
    // Offset 10000 is the first one refused, since 9999 still passes in the test above. The
    // category must fit an unsigned 32-bit number: 4294967296 is one past the largest, and a minus
    // sign is refused as well.
    const std::array<Case, 5> cases{{
        {"mod", "relevance", "", 10000, "content_search", "CurseForge search is limited to 10000 results"},
        {"mod", "popular", "", 0, "content_search", "Invalid sorting"},
        {"world", "relevance", "", 0, "provider_unsupported",
         "CurseForge does not expose this content type in Pellix"},
        {"mod", "relevance", "-3", 0, "provider_project", "Invalid CurseForge ID"},
        {"mod", "relevance", "4294967296", 0, "provider_project", "Invalid CurseForge ID"},
    }};
    Catalog catalog;
    for (const Case& c : cases) {
        const auto page = providers::search_curseforge(*catalog.backend, catalog.access(),
                                                       pellix::core::parse_project_kind(c.kind), "", c.sort,
                                                       "", "", c.category, c.offset, 20);
        ASSERT_FALSE(page) << c.message;
        EXPECT_EQ(page.error().code, c.code);
        EXPECT_EQ(page.error().message, c.message);
    }
    // The log is not emptied inside the loop, so zero here covers all of the cases together.
    EXPECT_EQ(catalog.api.count(), 0u);

    // Here data is an object instead of an array, which is reported as a missing response and not
    // read as an empty page.
    catalog.api.set("/v1/mods/search", json{{"data", {{"id", 1}}}});
    EXPECT_EQ(providers::search_curseforge(*catalog.backend, catalog.access(), pellix::core::ProjectKind::mod,
                                           "", "newest", "", "", "", 0, 20)
                  .error()
                  .message,
              "CurseForge search response missing");
    // One record with an unsupported class fails the whole page, even though the record before it
    // converts well. Hits are not skipped silently.
    json odd = mod_record();
    odd["classId"] = 5;
    catalog.api.set("/v1/mods/search", json{{"data", {mod_record(), odd}}});
    EXPECT_EQ(providers::search_curseforge(*catalog.backend, catalog.access(), pellix::core::ProjectKind::mod,
                                           "", "updated", "", "", "", 0, 20)
                  .error()
                  .message,
              "Unsupported CurseForge project class");
    // The pagination block is optional in effect: with text in its place the search still succeeds
    // and reports a total of 0. An empty data array is a valid page.
    catalog.api.set("/v1/mods/search", json{{"data", json::array()}, {"pagination", "none"}});
    EXPECT_EQ(providers::search_curseforge(*catalog.backend, catalog.access(), pellix::core::ProjectKind::mod,
                                           "", "updated", "", "", "", 0, 20)
                  .value()["total_hits"],
              0);
}

// Checks that the version and loader filters come from the stored instance "pack", and that only a
// strict search applies them.
TEST(CatalogSearch, ContentSearchAsksTheInstancesProvider) {
    Catalog catalog;
    catalog.modrinth.set_answer("search", 200,
                                R"({"hits":[{"slug":"sodium"}],"total_hits":1,"offset":0,"limit":20})");
    catalog.api.set("/v1/mods/search", json{{"data", json::array()}, {"pagination", {{"totalCount", 3}}}});
    // The provider as a command reads it: Modrinth when absent, else parsed from its name.
    const auto search = [&](std::optional<std::string> provider, std::string_view kind, bool strict,
                            std::string_view id = "pack") {
        return providers::search_content(
            *catalog.backend, catalog.access(), id,
            provider ? pellix::core::parse_provider(*provider) : pellix::core::Provider::modrinth,
            pellix::core::parse_project_kind(kind), "fast render", "relevance", 40, strict);
    };

    // Strict search on an instance with Minecraft 1.20.1 and Fabric, so both end up in the facets.
    // The limit of 20 is not an argument of search_content; it is set inside.
    const auto modrinth = search(std::nullopt, "mod", true);
    ASSERT_TRUE(modrinth) << modrinth.error().message;
    EXPECT_EQ((*modrinth)["hits"][0]["slug"], "sodium");
    EXPECT_EQ(catalog.modrinth.requests().back().query,
              "query=fast+render&index=relevance&offset=40&limit=20&facets=" +
                  pellix::providers::modrinth::form_urlencode(
                      R"([["project_type:mod"],["versions:1.20.1"],["categories:fabric"]])"));
    // Data packs are looked up as mods in the datapack category. The version filter stays, but the
    // instance's loader is left out, as it would not describe a data pack.
    ASSERT_TRUE(search("modrinth", "datapack", true));
    EXPECT_TRUE(
        catalog.modrinth.requests().back().query.ends_with(pellix::providers::modrinth::form_urlencode(
            R"([["project_type:mod"],["categories:datapack"],["versions:1.20.1"]])")));
    // Without strict, the project type is the only facet left.
    ASSERT_TRUE(search("modrinth", "shader", false));
    EXPECT_TRUE(catalog.modrinth.requests().back().query.ends_with(
        pellix::providers::modrinth::form_urlencode(R"([["project_type:shader"]])")));

    // The same strict search on the other provider: version and loader become gameVersion and
    // modLoaderType, and an empty page still carries the total, offset and limit.
    const auto curseforge = search("curseforge", "mod", true);
    ASSERT_TRUE(curseforge) << curseforge.error().message;
    EXPECT_EQ(*curseforge, json::parse(R"({"hits":[],"total_hits":3,"offset":40,"limit":20})"));
    EXPECT_EQ(catalog.api.requests().back().query,
              "gameId=432&classId=6&searchFilter=fast+render&sortField=1&sortOrder=desc&index=40&pageSize=20"
              "&gameVersion=1.20.1&modLoaderType=4");
    // Non-strict again, so the query ends after the page size, with neither version nor loader.
    ASSERT_TRUE(search("curseforge", "modpack", false));
    EXPECT_EQ(
        catalog.api.requests().back().query,
        "gameId=432&classId=4471&searchFilter=fast+render&sortField=1&sortOrder=desc&index=40&pageSize=20");

    // Taken after the successful searches. The same sum at the end must be equal, which shows that
    // none of the refused calls below reached either server.
    const std::size_t sent = catalog.modrinth.request_count() + catalog.api.count();
    // Both the instance and the provider name are bad here, and the instance's load error is the
    // one expected.
    EXPECT_EQ(search("Nowhere", "mod", false, "missing").error().code,
              pellix::core::load_instance(*catalog.backend, "missing").error().code);
    // Provider names are matched exactly in a search, so the capital letter makes this one
    // unknown.
    EXPECT_EQ(search("Modrinth", "mod", false).error().message, "Unknown provider");
    // Modpacks are refused for Modrinth in this search, although the CurseForge call above
    // accepted them.
    EXPECT_EQ(search(std::nullopt, "modpack", false).error().message, "Unsupported content type");
    EXPECT_EQ(providers::search_content(*catalog.backend, catalog.access(), "pack",
                                        pellix::core::Provider::modrinth, pellix::core::ProjectKind::mod, "",
                                        "best", 0, false)
                  .error()
                  .message,
              "Invalid sorting");
    EXPECT_EQ(catalog.modrinth.request_count() + catalog.api.count(), sent);
}

// Details take two requests, one for the record and one for its description, so both paths need an
// answer.
TEST(CatalogProject, CurseForgeDetailsCarryTheDescriptionAsHtmlText) {
    Catalog catalog;
    catalog.api.set("/v1/mods/238222", json{{"data", mod_record()}});
    catalog.api.set("/v1/mods/238222/description",
                    json{{"data", "<p onclick=\"x()\">Hi</p><script>x</script>"}});
    // The leading plus sign is accepted and dropped: the request goes to the path with plain
    // 238222. The body is the answer's text unchanged, labelled as html.
    const auto project = providers::fetch_content_project(*catalog.backend, catalog.access(),
                                                          pellix::core::Provider::curseforge, "+238222");
    ASSERT_TRUE(project) << project.error().message;
    EXPECT_EQ((*project)["title"], "JEI");
    EXPECT_EQ((*project)["body"], "<p onclick=\"x()\">Hi</p><script>x</script>");
    EXPECT_EQ((*project)["body_format"], "html");

    // A description answer without data is tolerated and gives a null body, while a failing
    // status, as set next, fails the whole call even though the record itself was readable.
    catalog.api.set("/v1/mods/238222/description", json::object());
    EXPECT_EQ(providers::fetch_content_project(*catalog.backend, catalog.access(),
                                               pellix::core::Provider::curseforge, "238222")
                  .value()["body"],
              nullptr);
    catalog.api.set_raw("/v1/mods/238222/description", CannedAnswer{500, "{}"});
    EXPECT_EQ(providers::fetch_content_project(*catalog.backend, catalog.access(),
                                               pellix::core::Provider::curseforge, "238222")
                  .error()
                  .code,
              "provider_unavailable");
    // Emptied so that the zero below speaks for the refused negative ID alone.
    catalog.api.clear();
    EXPECT_EQ(providers::fetch_content_project(*catalog.backend, catalog.access(),
                                               pellix::core::Provider::curseforge, "-5")
                  .error()
                  .code,
              "provider_project");
    EXPECT_EQ(catalog.api.count(), 0u);
}

// Author names come from a second request, to the members of the project's team. Members without a
// user or a username are skipped, which leaves two of the four entries.
TEST(CatalogProject, ModrinthDetailsAddTheTeamsUserNamesWhenTheyCanBeRead) {
    Catalog catalog;
    catalog.modrinth.add_project(
        json::parse(R"({"id":"AANobbMI","slug":"sodium","team":"t1","body":"# Hi"})"));
    catalog.modrinth.set_answer(
        "team/t1/members", 200,
        R"([{"user":{"username":"jelly"}},{"user":{}},{"role":"x"},{"user":{"username":"b"}}])");
    // Details are more lenient than search: "Modrinth" is an unknown provider there, but here it
    // and the empty name are served by Modrinth. Even "CurseForge" with capitals is, as the zero
    // count at the end confirms.
    for (const std::optional<std::string>& provider :
         {std::optional<std::string>(), std::optional<std::string>("Modrinth"),
          std::optional<std::string>(""), std::optional<std::string>("CurseForge")}) {
        const auto project = providers::fetch_content_project(
            *catalog.backend, catalog.access(),
            provider ? pellix::core::parse_provider(*provider) : pellix::core::Provider::modrinth, "sodium");
        ASSERT_TRUE(project) << project.error().message;
        EXPECT_EQ((*project)["pellix_authors"], json({"jelly", "b"}));
        EXPECT_EQ((*project)["body"], "# Hi");
    }
    // A readable answer that is not a list gives an empty author list. When the request fails, as
    // in the next step, the key is left out, so the two outcomes can be told apart. Neither one
    // fails the project.
    catalog.modrinth.set_answer("team/t1/members", 200, R"({"members":[]})");
    EXPECT_EQ(providers::fetch_content_project(*catalog.backend, catalog.access(),
                                               pellix::core::Provider::modrinth, "sodium")
                  .value()["pellix_authors"],
              json::array());
    catalog.modrinth.set_answer("team/t1/members", 500, "{}");
    EXPECT_FALSE(providers::fetch_content_project(*catalog.backend, catalog.access(),
                                                  pellix::core::Provider::modrinth, "sodium")
                     .value()
                     .contains("pellix_authors"));
    EXPECT_EQ(catalog.api.count(), 0u);
}

// Filters are built from two CurseForge lists, the categories and the game versions.
TEST(CatalogFilters, KeepsWellFormedCategoriesAndApprovedVersions) {
    Catalog catalog;
    // Only ids 1 and 7 survive. The others are a class itself, belong to another class, have a
    // fractional gameId, a text id or no name, or are not objects. Id 7 stays because "yes" is not
    // the boolean true.
    catalog.api.set("/v1/categories", json::parse(R"({"data":[
        {"id":1,"name":"Tech","gameId":432,"classId":4471},
        {"id":2,"name":"Class","gameId":432,"classId":4471,"isClass":true},
        {"id":3,"name":"Mods","gameId":432,"classId":6},
        {"id":4,"name":"Float","gameId":432.0,"classId":4471},
        {"id":"5","name":"Text id","gameId":432,"classId":4471},
        {"id":6,"gameId":432,"classId":4471},
        {"id":7,"name":"Magic","gameId":432,"classId":4471,"isClass":"yes"},
        12]})"));
    // A version without an approved flag counts as approved; only an explicit false removes it.
    // Entries without a text versionString are dropped, and the server's order is kept.
    catalog.api.set("/v1/minecraft/version", json::parse(R"({"data":[
        {"versionString":"1.21.1"},{"versionString":"1.21","approved":false},{"versionString":"1.20.1","approved":true},
        {"versionString":3},"1.19"]})"));
    const auto filters = providers::fetch_catalog_filters(*catalog.backend, catalog.access(),
                                                          pellix::core::ProjectKind::modpack);
    ASSERT_TRUE(filters) << filters.error().message;
    EXPECT_EQ(*filters, json::parse(R"({"categories":[{"id":"1","name":"Tech"},{"id":"7","name":"Magic"}],
                                        "versions":["1.21.1","1.20.1"]})"));
    // Categories are requested before versions, and the class in the query follows the project
    // kind.
    const auto seen = catalog.api.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].query, "gameId=432&classId=4471");
    EXPECT_EQ(seen[1].query, "sortDescending=true");

    catalog.api.clear();
    EXPECT_EQ(providers::fetch_catalog_filters(*catalog.backend, catalog.access(),
                                               pellix::core::parse_project_kind("world"))
                  .error()
                  .code,
              "provider_unsupported");
    EXPECT_EQ(catalog.api.count(), 0u);

    // The categories still have their good answer from above, yet a failure of the version list
    // fails the call: no half-filled result is returned.
    catalog.api.set_raw("/v1/minecraft/version", CannedAnswer{429, "{}"});
    EXPECT_EQ(
        providers::fetch_catalog_filters(*catalog.backend, catalog.access(), pellix::core::ProjectKind::mod)
            .error()
            .code,
        "provider_rate_limit");
    // Successful answers of the wrong shape are not errors; they give empty lists.
    catalog.api.set("/v1/categories", json{{"data", "none"}});
    catalog.api.set("/v1/minecraft/version", json::object());
    EXPECT_EQ(
        providers::fetch_catalog_filters(*catalog.backend, catalog.access(), pellix::core::ProjectKind::mod)
            .value(),
        json::parse(R"({"categories":[],"versions":[]})"));
}

}  // namespace

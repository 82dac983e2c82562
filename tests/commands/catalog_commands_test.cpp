/*
 * Runs the content, catalog and curseforge commands through the dispatcher against fake CurseForge
 * and Modrinth services on loopback, and checks both the answers and the requests the services
 * received. The content commands pick a provider from their arguments, the catalog commands go to
 * CurseForge whatever provider is named, and the curseforge commands pass its JSON on as it came.
 * Request counts show whether a refusal came before any network traffic. The environment is held
 * by the test, so a key can be set or removed between calls.
 */
#include "commands/catalog_commands.h"

#include <chrono>
#include <thread>

#include "../providers/curseforge_fixture.h"
#include "../providers/modrinth_fixture.h"
#include "content/state.h"
#include "dispatch_fixture.h"

namespace {

using nlohmann::json;
using pellix::testing::CannedAnswer;
namespace core = pellix::core;

constexpr std::string_view kRequestId = "provider-1b4e28ba-2fa1-11d2-883f-0016d3cca427";

// The default class 6 is the one searched for mods, while the modpack search answer passes 4471.
// futureField is there so that a test can see whether raw answers keep a field they do not need.
json mod(int id, int class_id = 6) {
    return {{"id", id},
            {"classId", class_id},
            {"name", "Mod " + std::to_string(id)},
            {"latestFiles", json::array({{{"gameVersions", {"1.20.1", "Fabric"}}}})},
            {"futureField", "kept in raw answers"}};
}

// Odd ids are releases and even ids betas, by CurseForge's releaseType 1 and 2: for file 71, 71 %
// 2 is 1, so it is a release, and for file 72 it is 0, so it is a beta. A query with beta off
// therefore lists 71 alone.
json file(int id, int mod_id) {
    return {{"id", id},
            {"modId", mod_id},
            {"displayName", "build " + std::to_string(id)},
            {"releaseType", id % 2 ? 1 : 2},
            {"gameVersions", {"1.20.1", "Fabric"}},
            {"fileDate", "2024-01-0" + std::to_string(id % 9)},
            {"fileName", "m.jar"},
            {"downloadUrl", "https://edge.forgecdn.net/files/m.jar"},
            {"fileLength", 5},
            {"hashes", {{{"algo", 1}, {"value", std::string(40, 'a')}}}}};
}

// The dispatcher over a backend whose environment the test controls, with both providers on loopback
// and an instance "pack" (Fabric, 1.20.1).
class CatalogCommandTest : public pellix::testing::CommandTest {
  protected:
    // Replaces the inherited backend with one that uses the test's environment. The dispatcher has
    // to be rebuilt as well, because it is handed the backend when it is constructed. Both
    // services are mapped on the network before the HTTP clients are set up with it.
    CatalogCommandTest() {
        network->map(curseforge.server());
        network->map(modrinth.server());
        core::BackendOptions backend_options;
        backend_options.data_dir = data.path() / "Catalog";
        backend_options.events = &events;
        backend_options.credential_store = &credentials;
        // Looks the name up at each call, so a variable changed in the middle of a test takes
        // effect without a new backend.
        backend_options.environment = [this](std::string_view name) { return environment.get(name); };
        pellix::net::use_http_clients(backend_options, network);
        backend = core::Backend::create(std::move(backend_options)).value();
        // With no proxy address left here, the API key alone decides whether CurseForge is
        // configured, until a test names a proxy in the environment.
        endpoints.curseforge_proxy.clear();
        options.endpoints = &endpoints;
        dispatcher = std::make_unique<pellix::app::Dispatcher>(
            pellix::app::AppServices{shell, runtime, material, backend, &options});

        core::Instance record = core::instance_defaults();
        record.id = "pack";
        record.name = "Pack";
        record.minecraft = "1.20.1";
        record.loader = "fabric";
        std::filesystem::create_directories(backend->data_dir / "instances/pack");
        EXPECT_TRUE(core::save_instance(*backend, record));

        environment.set("PELLIX_CURSEFORGE_API_KEY", "key");
        curseforge.set("/v1/mods/7", json{{"data", mod(7)}});
        curseforge.set("/v1/mods/7/description", json{{"data", "<b>hi</b>"}});
        curseforge.set("/v1/mods/7/files",
                       json{{"data", {file(71, 7), file(72, 7)}}, {"pagination", {{"totalCount", 2}}}});
        curseforge.set("/v1/mods/search",
                       json{{"data", {mod(7, 4471)}}, {"pagination", {{"totalCount", 1}}}});
    }

    pellix::testing::FakeCurseForgeService curseforge{"api.curseforge.com"};
    pellix::testing::FakeModrinth modrinth;
    pellix::testing::TestEnvironment environment;
    pellix::net::Endpoints endpoints;
};

TEST_F(CatalogCommandTest, ContentSearchAsksModrinthByDefaultAndCurseForgeWhenNamed) {
    modrinth.set_answer("search", 200, R"({"hits":[],"total_hits":0,"offset":0,"limit":20})");
    const json args{{"id", "pack"},        {"kind", "mod"}, {"query", ""},
                    {"sort", "relevance"}, {"offset", 0},   {"strict", false}};
    const auto modrinth_page = call("content_search", args);
    ASSERT_TRUE(modrinth_page.ok) << modrinth_page.text;
    EXPECT_EQ(modrinth_page.json()["limit"], 20);
    EXPECT_EQ(modrinth.request_count(), 1u);

    json named = args;
    named["provider"] = "curseforge";
    named["kind"] = "modpack";
    const auto curseforge_page = call("content_search", named);
    ASSERT_TRUE(curseforge_page.ok) << curseforge_page.text;
    EXPECT_EQ(curseforge_page.json()["hits"][0]["project_type"], "modpack");
    EXPECT_EQ(curseforge_page.json()["total_hits"], 1);

    // Provider names are case sensitive in this command, so Modrinth is unknown, although leaving
    // the provider out means modrinth.
    named["provider"] = "Modrinth";
    EXPECT_EQ(message_of(call("content_search", named)), "Unknown provider");
    // Both the instance and the provider are unknown now, and the answer is not the provider
    // error: the instance is looked up first.
    named["id"] = "no-such-instance";
    EXPECT_NE(code_of(call("content_search", named)), "provider");
}

// The query text with its %XX escapes and '+' undone.
std::string decoded(std::string_view query) {
    // Turns project_type%3Amod into project_type:mod: at the percent sign, 3A is read as hex,
    // giving 58, the colon.
    std::string out;
    for (std::size_t at = 0; at < query.size(); ++at) {
        // An escape needs two characters after the percent sign. One cut short at the end of the
        // text, such as %3, is copied as it stands.
        if (query[at] == '%' && at + 2 < query.size()) {
            out += static_cast<char>(std::stoi(std::string(query.substr(at + 1, 2)), nullptr, 16));
            at += 2;
        } else {
            out += query[at] == '+' ? ' ' : query[at];
        }
    }
    return out;
}

TEST_F(CatalogCommandTest, ContentSearchAsksForEachKindByItsNameAndRefusesAnyOther) {
    modrinth.set_answer("search", 200, R"({"hits":[],"total_hits":0,"offset":0,"limit":20})");
    struct Case {
        std::string_view kind;
        std::string_view modrinth;    // the project type facet asked for, or the refusal's code
        std::string_view curseforge;  // the classId asked for, or the refusal's code
    };
    // The & closes the number: without it, classId=6 would also be found in classId=6552 and
    // classId=6945. Data packs are asked for as a category and not as a project type. The last two
    // rows show that an unknown kind and a kind in the wrong case are refused for both providers,
    // while modpack is refused for Modrinth alone.
    const Case cases[] = {
        {"mod", "project_type:mod", "classId=6&"},
        {"resourcepack", "project_type:resourcepack", "classId=12&"},
        {"shader", "project_type:shader", "classId=6552&"},
        {"datapack", "categories:datapack", "classId=6945&"},
        {"modpack", "content_type", "classId=4471&"},
        {"plugin", "content_type", "provider_unsupported"},
        {"Mod", "content_type", "provider_unsupported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        json args{{"id", "pack"},        {"kind", c.kind}, {"query", ""},
                  {"sort", "relevance"}, {"offset", 0},    {"strict", false}};
        const std::size_t modrinth_before = modrinth.request_count();
        const auto from_modrinth = call("content_search", args);
        if (c.modrinth == "content_type") {
            EXPECT_EQ(code_of(from_modrinth), "content_type");
            EXPECT_EQ(message_of(from_modrinth), "Unsupported content type");
            EXPECT_EQ(modrinth.request_count(), modrinth_before);
        } else {
            ASSERT_TRUE(from_modrinth.ok) << from_modrinth.text;
            // The facets arrive percent-encoded, so the query is decoded before it is searched;
            // the CurseForge query below is compared as sent.
            const std::string query = decoded(modrinth.requests().back().query);
            EXPECT_NE(query.find(c.modrinth), std::string::npos) << query;
        }

        args["provider"] = "curseforge";
        const std::size_t curseforge_before = curseforge.count();
        const auto from_curseforge = call("content_search", args);
        if (c.curseforge == "provider_unsupported") {
            EXPECT_EQ(code_of(from_curseforge), "provider_unsupported");
            EXPECT_EQ(message_of(from_curseforge), "CurseForge does not expose this content type in Pellix");
            EXPECT_EQ(curseforge.count(), curseforge_before);
        } else {
            ASSERT_TRUE(from_curseforge.ok) << from_curseforge.text;
            EXPECT_NE(curseforge.requests().back().query.find(c.curseforge), std::string::npos)
                << curseforge.requests().back().query;
        }
    }
}

TEST_F(CatalogCommandTest, ContentProjectAndVersionsReachTheirProvider) {
    const auto project = call("content_project", {{"project", "7"}, {"provider", "curseforge"}});
    ASSERT_TRUE(project.ok) << project.text;
    // The body comes from the separate description path and not from the project answer, and its
    // HTML is passed on as it is.
    EXPECT_EQ(project.json()["body"], "<b>hi</b>");
    EXPECT_EQ(project.json()["body_format"], "html");

    const auto versions = call(
        "content_versions",
        {{"id", "pack"}, {"project", "7"}, {"kind", "mod"}, {"beta", false}, {"provider", "curseforge"}});
    ASSERT_TRUE(versions.ok) << versions.text;
    ASSERT_EQ(versions.json().size(), 1u);
    EXPECT_EQ(versions.json()[0]["id"], "71");

    // Here a name in the wrong case is an error, unlike in content_project, which sends it to
    // Modrinth.
    EXPECT_EQ(message_of(call("content_versions", {{"id", "pack"},
                                                   {"project", "7"},
                                                   {"kind", "mod"},
                                                   {"beta", false},
                                                   {"provider", "CurseForge"}})),
              "Unknown content provider");
    // Taken so that the next call can show that an unknown instance stops the command before it
    // asks CurseForge.
    const std::size_t sent = curseforge.count();
    EXPECT_FALSE(
        call("content_versions",
             {{"id", "gone"}, {"project", "7"}, {"kind", "mod"}, {"beta", false}, {"provider", "curseforge"}})
            .ok);
    EXPECT_EQ(curseforge.count(), sent);
}

TEST_F(CatalogCommandTest, AShaderPacksVersionsAreThoseForTheShaderLoaderTheStateRecords) {
    // Records Iris as an installed mod without creating the file at its path. The command then has
    // to learn the shader loader from the saved state, so the version for iris is kept and the one
    // for optifine is dropped.
    pellix::content::State state;
    pellix::content::Item iris;
    iris.id = "iris-item";
    iris.kind = core::ContentKind::mod;
    iris.path = "mods/iris.jar";
    iris.mod_ids = {"iris"};
    state.items.push_back(iris);
    ASSERT_TRUE(pellix::content::write_content_state(backend->data_dir / "instances/pack", state));
    modrinth.add_project({{"id", "SHADE"}, {"title", "Shade"}, {"project_type", "shader"}});
    // The two versions differ only in id and loader, so the loader alone decides which one is
    // listed.
    for (std::string_view loader : {"iris", "optifine"})
        modrinth.add_version({{"id", std::string("shade-") + std::string(loader)},
                              {"project_id", "SHADE"},
                              {"version_type", "release"},
                              {"game_versions", {"1.20.1"}},
                              {"loaders", {loader}}});

    const auto versions = call("content_versions", {{"id", "pack"},
                                                    {"project", "SHADE"},
                                                    {"kind", "shader"},
                                                    {"beta", false},
                                                    {"provider", "modrinth"}});
    ASSERT_TRUE(versions.ok) << versions.text;
    ASSERT_EQ(versions.json().size(), 1u) << versions.text;
    EXPECT_EQ(versions.json()[0]["id"], "shade-iris");
    EXPECT_FALSE(std::filesystem::exists(backend->data_dir / "instances/pack/mods"))
        << "the recorded state is read, the folder is not rescanned";
}

TEST_F(CatalogCommandTest, ContentProjectAsksModrinthForEveryNameButCurseForgeExactly) {
    modrinth.add_project(json::parse(R"({"id":"AANobbMI","slug":"sodium","body":"# Hi"})"));
    // Only the exact lower-case name curseforge would select CurseForge. A missing, empty or
    // differently written provider falls through to Modrinth, which the CurseForge request count
    // of 0 confirms at the end.
    for (const json& args :
         {json{{"project", "sodium"}}, json{{"project", "sodium"}, {"provider", "modrinth"}},
          json{{"project", "sodium"}, {"provider", "Modrinth"}},
          json{{"project", "sodium"}, {"provider", ""}},
          json{{"project", "sodium"}, {"provider", "CurseForge"}}}) {
        const auto project = call("content_project", args);
        ASSERT_TRUE(project.ok) << args.dump() << ": " << project.text;
        EXPECT_EQ(project.json()["body"], "# Hi") << args.dump();
    }
    EXPECT_EQ(curseforge.count(), 0u);
}

TEST_F(CatalogCommandTest, CatalogCommandsSpeakToCurseForgeOnly) {
    // The provider argument has no effect, and the request goes to CurseForge all the same. A
    // limit of 0 comes back as 0 in the answer, but CurseForge is asked for a page of 1. The empty
    // game and loader leave no trace in the query, and newest becomes sortField=11.
    const auto page = call("catalog_search", {{"kind", "modpack"},
                                              {"query", "sky"},
                                              {"sort", "newest"},
                                              {"offset", 0},
                                              {"limit", 0},
                                              {"game", ""},
                                              {"loader", ""},
                                              {"provider", "modrinth"}});
    ASSERT_TRUE(page.ok) << page.text;
    EXPECT_EQ(page.json()["limit"], 0);
    EXPECT_EQ(curseforge.requests().back().query,
              "gameId=432&classId=4471&searchFilter=sky&sortField=11&sortOrder=desc&index=0&pageSize=1");
    EXPECT_EQ(modrinth.request_count(), 0u);

    const auto versions = call("catalog_versions", {{"project", "7"}, {"kind", "mod"}});
    ASSERT_TRUE(versions.ok) << versions.text;
    EXPECT_EQ(versions.json().size(), 2u);
    // The kind makes no difference to the versions, and without a beta filter both files are
    // listed.
    EXPECT_EQ(versions.json(), call("catalog_versions", {{"project", "7"}, {"kind", "modpack"}}).json());
    EXPECT_EQ(curseforge.requests().back().query, "index=0&pageSize=50");

    // Added here because the constructor sets no answers for these two paths. The numeric category
    // id 9 comes back as text with only the name beside it, and the version objects shrink to
    // plain strings.
    curseforge.set("/v1/categories",
                   json{{"data", {{{"id", 9}, {"name", "Skyblock"}, {"gameId", 432}, {"classId", 4471}}}}});
    curseforge.set("/v1/minecraft/version", json{{"data", {{{"versionString", "1.20.1"}}}}});
    const auto filters = call("catalog_filters", {{"kind", "modpack"}});
    ASSERT_TRUE(filters.ok) << filters.text;
    EXPECT_EQ(filters.json(),
              json::parse(R"({"categories":[{"id":"9","name":"Skyblock"}],"versions":["1.20.1"]})"));

    // The game key is left out altogether. An empty string means no filter, but the key itself
    // must be there.
    EXPECT_FALSE(
        call(
            "catalog_search",
            {{"kind", "mod"}, {"query", ""}, {"sort", "newest"}, {"offset", 0}, {"limit", 5}, {"loader", ""}})
            .ok);
    // All keys are present this time, and the offset of 10000 is what gets the search refused.
    EXPECT_EQ(code_of(call("catalog_search", {{"kind", "mod"},
                                              {"query", ""},
                                              {"sort", "newest"},
                                              {"offset", 10000},
                                              {"limit", 5},
                                              {"game", ""},
                                              {"loader", ""}})),
              "content_search");
}

TEST_F(CatalogCommandTest, RawCurseForgeQueriesHandTheAnswerOnUnchanged) {
    // The index goes through as given, with a page size of 20, and an empty query still sends an
    // empty searchFilter.
    const auto search = call("curseforge_search", {{"query", ""}, {"index", 40}});
    ASSERT_TRUE(search.ok) << search.text;
    EXPECT_EQ(search.json()["data"][0]["futureField"], "kept in raw answers");
    EXPECT_EQ(curseforge.requests().back().query,
              "gameId=432&classId=4471&searchFilter=&index=40&pageSize=20");

    const auto project = call("curseforge_project", {{"id", 7}});
    ASSERT_TRUE(project.ok) << project.text;
    EXPECT_EQ(project.json(), json({{"data", mod(7)}}));
    const auto files = call("curseforge_files", {{"id", 7}});
    ASSERT_TRUE(files.ok) << files.text;
    EXPECT_EQ(files.json()["data"].size(), 2u);
    // Unlike catalog_versions, which adds index and pageSize to the same path, the raw command
    // sends no query.
    EXPECT_EQ(curseforge.requests().back().path, "/v1/mods/7/files");
    EXPECT_EQ(curseforge.requests().back().query, "");

    EXPECT_EQ(code_of(call("curseforge_project", {{"id", 8}})), "provider_unavailable");
    const std::size_t sent = curseforge.count();
    // The id must be a number. Given as text it is refused before a request goes out, although
    // content_project takes its project as text.
    EXPECT_FALSE(call("curseforge_project", {{"id", "7"}}).ok);
    EXPECT_EQ(curseforge.count(), sent);
}

TEST_F(CatalogCommandTest, WithoutKeyOrProxyEveryCurseForgeCommandIsNotConfigured) {
    environment.unset("PELLIX_CURSEFORGE_API_KEY");
    const std::vector<std::pair<std::string, json>> calls{
        {"curseforge_search", {{"query", "x"}, {"index", 0}}},
        {"curseforge_project", {{"id", 7}}},
        {"curseforge_files", {{"id", 7}}},
        {"catalog_filters", {{"kind", "mod"}}},
        {"catalog_versions", {{"project", "7"}, {"kind", "mod"}}},
        {"content_project", {{"project", "7"}, {"provider", "curseforge"}}},
        {"catalog_search",
         {{"kind", "mod"},
          {"query", ""},
          {"sort", "newest"},
          {"offset", 0},
          {"limit", 5},
          {"game", ""},
          {"loader", ""}}},
    };
    for (const auto& [command, args] : calls) {
        const auto answer = call(command, args);
        EXPECT_EQ(code_of(answer), "provider_not_configured") << command;
        EXPECT_EQ(message_of(answer), "CurseForge is not connected in this build of Pellix") << command;
    }
    EXPECT_EQ(curseforge.count(), 0u);
}

TEST_F(CatalogCommandTest, RequestIdsAreCheckedHeldOnceAndCancellable) {
    std::atomic<bool> release{false};
    curseforge.on("/v1/mods/99", [&release](const httplib::Request&) {
        // Holds the answer back until release is set, for at most 500 waits of 10 milliseconds,
        // about 5 seconds.
        for (int waited = 0; !release && waited < 500; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return CannedAnswer{200, json{{"data", mod(99)}}.dump()};
    });
    EXPECT_EQ(code_of(call("content_project",
                           {{"project", "7"}, {"provider", "curseforge"}, {"requestId", "provider-nope"}})),
              "provider_request");

    const json slow{{"project", "99"}, {"provider", "curseforge"}, {"requestId", kRequestId}};
    auto first = start("content_project", slow);
    // Once the service has seen the request, the first command is running and holds its id. Asking
    // sooner could let catalog_filters take the id instead.
    ASSERT_TRUE(eventually([&] { return curseforge.count() > 0; }));
    // Ids are shared across commands, so a different command with the same id is refused too.
    EXPECT_EQ(code_of(call("catalog_filters", {{"kind", "mod"}, {"requestId", kRequestId}})), "busy");

    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(call("cancel_operation", {{"id", kRequestId}}).ok);
    const auto cancelled = first->wait();
    EXPECT_EQ(code_of(cancelled), "cancelled");
    // The service would hold its answer for about 5 seconds, so an end within 2 seconds shows that
    // the cancel did not wait for it. For the same reason release is set only after the cancelled
    // answer is in.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    release = true;

    const auto again =
        call("content_project", {{"project", "7"}, {"provider", "curseforge"}, {"requestId", kRequestId}});
    EXPECT_TRUE(again.ok) << again.text;
}

TEST_F(CatalogCommandTest, TheSnapshotShowsCurseForgeAsConfiguredOnlyWhenItIsUsable) {
    const auto shown = [&](json args) {
        const auto answer = call("backend_snapshot", std::move(args));
        EXPECT_TRUE(answer.ok) << answer.text;
        return answer.json()["providers"]["curseforge"];
    };
    // The requirement text is the same whether or not CurseForge is configured; only the flag
    // changes.
    const std::string requirement = "CurseForge service is not connected in this build";
    EXPECT_EQ(shown(json::object()), (json{{"configured", true}, {"requirement", requirement}}));
    // With localOnly, CurseForge is shown as not configured even though the key is set.
    EXPECT_EQ(shown({{"localOnly", true}}), (json{{"configured", false}, {"requirement", requirement}}));
    // A key made up of a single space counts as no key.
    environment.set("PELLIX_CURSEFORGE_API_KEY", " ");
    EXPECT_EQ(shown(json::object()), (json{{"configured", false}, {"requirement", requirement}}));
    // A proxy that cannot be reached is not usable, and its key-less answer is no error.
    network->answer("down.pellix.test", {pellix::testing::loopback(curseforge.server().port())});
    environment.set("PELLIX_CURSEFORGE_PROXY_URL", "https://down.pellix.test/");
    EXPECT_EQ(shown(json::object()), (json{{"configured", false}, {"requirement", requirement}}));
}

}  // namespace

/*
 * Checks how loader versions are found for a game version, first through the text helpers alone
 * and then through `list_loader_versions` over HTTPS. For the second part a fixture starts four
 * local servers, one per loader service, maps them into a test network and builds the HTTP clients
 * from it. Fabric and Quilt are asked for JSON, Forge and NeoForge for Maven metadata, and
 * successful listings come back in the same JSON shape. A shared counter in the Fabric and Quilt
 * handlers shows how many requests a call made.
 */
#include "game/loader_catalog.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "support/test_network.h"

namespace {

using nlohmann::json;
using namespace pellix::game;
using pellix::testing::TestHttpsServer;
using pellix::testing::TestNetwork;

// Used twice: to name the hosts of the test servers and as the argument of the calls under test.
// Both must use the same hosts for a request to reach its server.
const GameEndpoints kEndpoints;

TEST(ClassifyLoaderVersion, AssignsMavenVersionsToGameVersions) {
    struct Case {
        std::string_view version, game, loader;
        bool belongs;
    };
    // The count must match the rows. More rows would not compile, and fewer would add cases with
    // empty texts.
    for (const auto& [version, game, loader, belongs] : std::array<Case, 17>{{
             {"1.20.1-47.2.0", "1.20.1", "forge", true},
             {"1.20.10-1.0", "1.20.1", "forge", false},
             {"1.20.1", "1.20.1", "forge", false},
             {"1.20.1-47.1.3", "1.20.1", "neoforge", true},
             {"20.4.80", "1.20.4", "neoforge", true},
             {"20.4.80-beta", "1.20.4", "neoforge", true},
             {"20.2.3-beta", "1.20.2", "neoforge", true},
             {"21.0.5", "1.21", "neoforge", true},
             {"21.0.5", "1.21.0", "neoforge", false},
             {"21.1.77", "1.21.1", "neoforge", true},
             {"21.1.77+extra", "1.21.1", "neoforge", false},
             {"21.1", "1.21.1", "neoforge", false},
             {"26.1.0.3", "26.1", "neoforge", true},
             {"26.1.2.3", "26.1.2", "neoforge", true},
             {"26.1.0.3+snapshot-2", "26.1-snapshot-2", "neoforge", true},
             {"26.1.0", "26.1", "neoforge", false},
             {"26.1.0.3+pre-1", "26.1", "neoforge", false},
         }})
        EXPECT_EQ(classify_loader_version(version, game, loader), belongs)
            << version << " " << game << " " << loader;
}

TEST(MavenMetadataVersions, KeepsMatchingVersionsLastFirst) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<metadata><groupId>net.minecraftforge</groupId><artifactId>forge</artifactId><versioning>
<release>1.20.2-48.0.1</release><versions><version>1.20.1-47.1.0</version><version>1.20.1-47.2.0</version>
<version>1.20.2-48.0.1</version><version>1.20.1-bad version</version><version></version></versions></versioning></metadata>)";
    // The result reverses the order of the document, which lists 47.1.0 before 47.2.0. The version
    // with a space has the right prefix but is dropped, as are the empty one and the one for
    // 1.20.2.
    EXPECT_EQ(maven_metadata_versions(xml, "1.20.1", "forge"),
              (std::vector<std::string>{"1.20.1-47.2.0", "1.20.1-47.1.0"}));
}

TEST(LoaderVersionEntry, TakesOnlyAcceptedTexts) {
    const json list =
        json::parse(R"([{"loader":{"version":"0.15.11"}},{"loader":{"version":7}},{"loader":"0.1"},
        {"loader":{"version":"has space"}},{"loader":{}},{"intermediary":{}},"x"])");
    EXPECT_EQ(loader_version_entry(list[0]), "0.15.11");
    // Each remaining entry is wrong in its own way: a number as version, a string in place of the
    // loader object, a space, a missing field, or no object at all. All must give an empty result
    // without throwing.
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_FALSE(loader_version_entry(list[i]).has_value()) << list[i].dump();
    // A version of 97 characters is refused for its length, since its letters alone are
    // acceptable.
    EXPECT_FALSE(loader_version_entry(json{{"loader", {{"version", std::string(97, 'a')}}}}).has_value());
}

// GoogleTest creates a new fixture for each test, so servers, clients and the request count start
// afresh every time.
class LoaderCatalog : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& fabric = fabric_server.server();
        fabric.Get("/v2/versions/game", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content(
                R"([{"version":"1.20.1","stable":true},{"version":"23w13a_or_b","stable":false}])",
                "application/json");
        });
        fabric.Get("/v2/versions/loader/1.20.1", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            // The middle entry has a space in its version and should vanish from the listing
            // without spoiling the two around it.
            res.set_content(R"([{"loader":{"version":"0.16.0","stable":false},"intermediary":{}},
                {"loader":{"version":"bad version"}},{"loader":{"version":"0.15.11","stable":true}}])",
                            "application/json");
        });
        quilt_server.server().Get(R"(/v3/.*)", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.status = 404;
        });
        forge_server.server().Get("/net/minecraftforge/forge/maven-metadata.xml",
                                  [](const httplib::Request&, httplib::Response& res) {
                                      res.set_content(
                                          "<versions><version>1.20.1-47.1.0</version><version>1.20.1-47.2.0"
                                          "</version><version>1.20.2-48.0.1</version></versions>",
                                          "text/xml");
                                  });
        // One handler serves both NeoForge artifacts, and the captured group tells which was
        // requested. Versions for 1.20.1 are found under `forge`, later ones under `neoforge`.
        neo_server.server().Get(
            R"(/releases/net/neoforged/(forge|neoforge)/maven-metadata.xml)",
            [](const httplib::Request& req, httplib::Response& res) {
                if (req.matches[1] == "forge")
                    res.set_content("<version>1.20.1-47.1.3</version><version>1.20.1-47.1.7</version>",
                                    "text/xml");
                else
                    res.set_content(
                        "<version>21.0.5</version><version>21.1.1</version>"
                        "<version>21.0.6-beta</version><version>26.1.0</version>",
                        "text/xml");
            });
        // The handlers are registered above, before any server starts to answer.
        for (auto* server : {&fabric_server, &quilt_server, &forge_server, &neo_server}) {
            server->start();
            network->map(*server);
        }
        // Built after all four servers are mapped, and asserted because the next lines move the
        // value out.
        auto built = pellix::net::build_http_clients(network);
        ASSERT_TRUE(built.has_value());
        clients.emplace(std::move(*built));
    }

    // For calls expected to succeed. The error text is evaluated only when the check fails, and
    // the null value returned then cannot equal an expected array.
    json list(std::string_view game, std::string_view loader) {
        auto listed = list_loader_versions(*clients, kEndpoints, game, loader);
        EXPECT_TRUE(listed.has_value()) << listed.error().message;
        return listed.value_or(json());
    }

    // Atomic because the handlers run on server threads while the test reads it. It is declared
    // before the servers and so destroyed after them, which keeps it valid for as long as a
    // handler may run.
    std::atomic<int> requests{0};
    std::shared_ptr<TestNetwork> network = std::make_shared<TestNetwork>();
    TestHttpsServer fabric_server{{kEndpoints.fabric_meta_host}};
    TestHttpsServer quilt_server{{kEndpoints.quilt_meta_host}};
    TestHttpsServer forge_server{{kEndpoints.forge_maven_host}};
    TestHttpsServer neo_server{{kEndpoints.neoforge_maven_host}};
    // Optional because the clients can only be built in `SetUp`, once the network is mapped.
    std::optional<pellix::net::HttpClients> clients;
};

TEST_F(LoaderCatalog, FabricListsLoadersInServiceOrder) {
    // The service's order is kept, and only the version of each loader is passed on; `stable` and
    // `intermediary` are left out.
    EXPECT_EQ(list("1.20.1", "fabric"),
              json::parse(R"([{"loader":{"version":"0.16.0"}},{"loader":{"version":"0.15.11"}}])"));
    // One request for the list of supported games and one for the loaders of 1.20.1.
    EXPECT_EQ(requests.load(), 2);
    // 1.19.4 is not in the list of games, so the answer is an empty array and not an error, and
    // the loader list is not requested.
    EXPECT_EQ(list("1.19.4", "fabric"), json::array());
    EXPECT_EQ(requests.load(), 3);  // one request for an unsupported game version
}

TEST_F(LoaderCatalog, QuiltNotFoundNamesTheLoaderAndStatus) {
    // Called directly because the `list` helper would record the expected failure as a test
    // failure.
    auto listed = list_loader_versions(*clients, kEndpoints, "1.20.1", "quilt");
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().code, "loader_catalog");
    EXPECT_EQ(listed.error().message, "quilt metadata server returned HTTP 404");
}

TEST_F(LoaderCatalog, ForgeAndNeoForgeReadTheirMavenMetadata) {
    EXPECT_EQ(
        list("1.20.1", "forge"),
        json::parse(R"([{"loader":{"version":"1.20.1-47.2.0"}},{"loader":{"version":"1.20.1-47.1.0"}}])"));
    EXPECT_EQ(
        list("1.20.1", "neoforge"),
        json::parse(R"([{"loader":{"version":"1.20.1-47.1.7"}},{"loader":{"version":"1.20.1-47.1.3"}}])"));
    // 1.21 becomes the prefix `21.0.`, which leaves out `21.1.1` and `26.1.0`. The beta is kept
    // and comes first because it stands later in the metadata.
    EXPECT_EQ(list("1.21", "neoforge"),
              json::parse(R"([{"loader":{"version":"21.0.6-beta"}},{"loader":{"version":"21.0.5"}}])"));
}

TEST_F(LoaderCatalog, RefusesBadInputBeforeAnyRequest) {
    // These texts are rejected before they can become part of a request path, where a slash or
    // `..` would change which resource is asked for.
    for (std::string_view game : {"", "1.20/1", "1.20 1", "../x"}) {
        auto listed = list_loader_versions(*clients, kEndpoints, game, "fabric");
        ASSERT_FALSE(listed.has_value());
        EXPECT_EQ(listed.error().code, "loader_incompatible");
        EXPECT_EQ(listed.error().message, "Invalid Minecraft version");
    }
    // Loader names are matched with their case, so the capital letter makes this one unknown.
    auto unknown = list_loader_versions(*clients, kEndpoints, "1.20.1", "Fabric");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().code, "loader_unsupported");
    EXPECT_EQ(requests.load(), 0);
}

// Encodes a single segment: a slash becomes `%2F` and cannot start a new one, while dots and plus
// signs, common in versions, stay as they are.
TEST(PercentEncodePathSegment, EncodesSeparatorsAndSpaces) {
    EXPECT_EQ(percent_encode_path_segment("1.20.1"), "1.20.1");
    EXPECT_EQ(percent_encode_path_segment("0.15.11+build.1"), "0.15.11+build.1");
    // A percent sign is itself encoded as `%25`, so the input must be plain text; a segment that
    // is already encoded would be encoded twice.
    EXPECT_EQ(percent_encode_path_segment("a/b c?%#"), "a%2Fb%20c%3F%25%23");
}

}  // namespace

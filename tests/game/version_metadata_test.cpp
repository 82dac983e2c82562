/*
 * Covers the steps from publisher metadata to files on disk: repository paths, URL rewriting,
 * download entries, version lookup, merging of inherited version JSON, and the cached manifest.
 * The first group compares function results with tables of literals, and tests that touch files
 * work in a temporary folder. The manifest tests go through real HTTP clients whose network maps
 * the metadata host name to a loopback port, so online and offline differ in that port alone.
 * Within them the order of steps matters, because an offline fetch sees whatever an earlier step
 * left in the cache folder.
 */
#include "game/version_metadata.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string_view>

#include "support/temp_dir.h"
#include "support/test_network.h"

namespace {

using nlohmann::json;
using namespace pellix::game;
using pellix::testing::TempDir;
using pellix::testing::TestHttpsServer;
using pellix::testing::TestNetwork;

// Shared read-only by the tests; the manifest fixture also takes the host name it serves from
// here.
const GameEndpoints kEndpoints;

TEST(MavenPath, BuildsRepositoryPaths) {
    struct Case {
        std::string_view coordinate;
        std::optional<std::string_view> classifier;
        std::string_view path;
    };
    // Dots in the group become folders, then come the artifact, the version and a file name of
    // artifact, version and optional classifier. Dots in the artifact or version stay as they are.
    // A suffix after @ replaces the default jar extension and is not part of the version or
    // classifier. A classifier passed as argument wins over the one in the coordinate, so
    // "sources" gives way to "natives-linux".
    for (const auto& [coordinate, classifier, path] : std::array<Case, 6>{{
             {"group.name:artifact:1.0", std::nullopt, "group/name/artifact/1.0/artifact-1.0.jar"},
             {"net.example:lib:1.2:natives-windows", std::nullopt,
              "net/example/lib/1.2/lib-1.2-natives-windows.jar"},
             {"net.example:lib:1.2:natives-windows@zip", std::nullopt,
              "net/example/lib/1.2/lib-1.2-natives-windows.zip"},
             {"org.lwjgl:lwjgl:3.3.1", "natives-linux",
              "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"},
             {"net.example:lib:1.2:sources", "natives-linux",
              "net/example/lib/1.2/lib-1.2-natives-linux.jar"},
             {"de.oceanlabs.mcp:mcp_config:1.20.1-20230612.114412@zip", std::nullopt,
              "de/oceanlabs/mcp/mcp_config/1.20.1-20230612.114412/mcp_config-1.20.1-20230612.114412.zip"},
         }}) {
        auto built = maven_path(coordinate, classifier);
        // Ends the test on failure, since the next line dereferences the result.
        ASSERT_TRUE(built.has_value()) << coordinate;
        EXPECT_EQ(*built, path) << coordinate;
    }
}

TEST(MavenPath, RefusesWhatIsNoCoordinate) {
    // A coordinate turns into a path, so no part may be empty, be "..", or contain a slash or
    // backslash. It needs three or four parts: two and five are both refused. After @ an extension
    // must follow, and it may hold neither a dot nor a slash.
    for (std::string_view coordinate :
         {"group:artifact", "a:b:c:d:e", "a::1.0", ":b:1.0", "a:b:", "a:..:1.0", "..:b:1.0", "a/b:c:1.0",
          "a:b\\c:1.0", "a:b:1.0/../../x", "a:b:1.0@", "a:b:1.0@tar.gz", "a:b:1.0@j/r", ""}) {
        auto built = maven_path(coordinate);
        ASSERT_FALSE(built.has_value()) << coordinate;
        EXPECT_EQ(built.error().code, "library");
        EXPECT_EQ(built.error().message, "Invalid Maven coordinate");
    }
}

TEST(NormalizePublisherUrl, MovesLegacyHostsAndUpgradesKnownHosts) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // The Forge files host moves only when the path starts with /maven, and repeated prefixes go
    // too: /maven/maven/x/y becomes /x/y. Without that prefix the URL stays as it is, plain http
    // included, and http on the Fabric host is likewise not upgraded. Parsing also lowercases
    // scheme and host, drops the default port 443 and turns a missing path into "/", while port
    // 8443 and a query string survive.
    for (const auto& [in, out] : std::array<Case, 11>{{
             {"http://launchermeta.mojang.com/v1/packages/x/1.20.1.json",
              "https://piston-meta.mojang.com/v1/packages/x/1.20.1.json"},
             {"https://launcher.mojang.com/v1/objects/abc/client.jar",
              "https://piston-data.mojang.com/v1/objects/abc/client.jar"},
             {"http://libraries.minecraft.net/a/b.jar", "https://libraries.minecraft.net/a/b.jar"},
             {"http://resources.download.minecraft.net/ab/abcd",
              "https://resources.download.minecraft.net/ab/abcd"},
             {"http://files.minecraftforge.net/maven/net/minecraftforge/forge/x.jar?q=1",
              "https://maven.minecraftforge.net/net/minecraftforge/forge/x.jar?q=1"},
             {"https://files.minecraftforge.net/maven/maven/x/y", "https://maven.minecraftforge.net/x/y"},
             {"http://files.minecraftforge.net/other/x.jar", "http://files.minecraftforge.net/other/x.jar"},
             {"http://maven.fabricmc.net/net/fabricmc/x.jar", "http://maven.fabricmc.net/net/fabricmc/x.jar"},
             {"HTTPS://Libraries.Minecraft.NET:443", "https://libraries.minecraft.net/"},
             {"https://maven.fabricmc.net/", "https://maven.fabricmc.net/"},
             {"https://example.org:8443/a", "https://example.org:8443/a"},
         }}) {
        auto normalized = normalize_publisher_url(in, kEndpoints);
        ASSERT_TRUE(normalized.has_value()) << in;
        EXPECT_EQ(*normalized, out) << in;
    }
}

TEST(NormalizePublisherUrl, RefusesTextThatIsNoAbsoluteUrl) {
    // Relative paths, a host without a scheme and a scheme without a host all end in the same
    // error.
    for (std::string_view text : {"", "libraries.minecraft.net/a.jar", "/a/b.jar", "not a url", "https://"}) {
        auto normalized = normalize_publisher_url(text, kEndpoints);
        ASSERT_FALSE(normalized.has_value()) << text;
        EXPECT_EQ(normalized.error().code, "metadata");
        EXPECT_EQ(normalized.error().message, "Invalid publisher URL");
    }
}

TEST(ChecksumSidePath, ReplacesOrAddsTheExtension) {
    // Only the text after the last dot is replaced, so x.tar.gz keeps its .tar and client-1.12.xml
    // keeps the version intact.
    EXPECT_EQ(checksum_side_path("/c/lib/x-1.0.jar"), "/c/lib/x-1.0.sha256");
    EXPECT_EQ(checksum_side_path("/c/lib/x.tar.gz"), "/c/lib/x.tar.sha256");
    EXPECT_EQ(checksum_side_path("/c/logging/client-1.12.xml"), "/c/logging/client-1.12.sha256");
    EXPECT_EQ(checksum_side_path("/c/lib/noext"), "/c/lib/noext.sha256");
    // A leading dot does not start an extension, so the suffix is added to the whole name.
    EXPECT_EQ(checksum_side_path("/c/lib/.hidden"), "/c/lib/.hidden.sha256");
}

TEST(ParseDownloadEntry, TakesUrlSizeAndSha1) {
    TempDir dir;
    const json entry = json::parse(R"({"sha1":"0123456789abcdef0123456789ABCDEF01234567","size":1234,
        "url":"https://launcher.mojang.com/v1/objects/x/client.jar"})");
    auto artifact = parse_download_entry(entry, dir / "client.jar", kEndpoints);
    ASSERT_TRUE(artifact.has_value()) << artifact.error().message;
    // The URL has been through the same host rewriting as normalize_publisher_url.
    EXPECT_EQ(artifact->url, "https://piston-data.mojang.com/v1/objects/x/client.jar");
    EXPECT_EQ(artifact->size, 1234u);
    EXPECT_EQ(artifact->target, dir / "client.jar");
    ASSERT_TRUE(artifact->checksum.has_value());
    EXPECT_EQ(artifact->checksum->algorithm, "sha1");
    // The mixed letter case is kept as written, not folded.
    EXPECT_EQ(artifact->checksum->hex, "0123456789abcdef0123456789ABCDEF01234567");
}

TEST(ParseDownloadEntry, FallsBackToTheSideFileWhenSha1IsNotFortyCharacters) {
    TempDir dir;
    const std::string side(64, 'a');
    dir.write("lib.sha256", side + " ");  // used as it stands, not trimmed
    // The values are 39 characters, 41 characters, a number and null. They are spliced into the
    // JSON as raw text, which is why the strings carry their own quotes.
    for (const char* sha1 : {R"("0123456789abcdef0123456789abcdef0123456")",
                             R"("0123456789abcdef0123456789abcdef012345678")", "17", "null"}) {
        const json entry =
            json::parse(std::string(R"({"url":"https://x.example.org/a.jar","sha1":)") + sha1 + "}");
        // The target lib.jar leads to lib.sha256, the side file written above. The target's name
        // decides where the fallback looks, not the URL.
        auto artifact = parse_download_entry(entry, dir / "lib.jar", kEndpoints);
        ASSERT_TRUE(artifact.has_value());
        ASSERT_TRUE(artifact->checksum.has_value()) << sha1;
        EXPECT_EQ(artifact->checksum->algorithm, "sha256");
        EXPECT_EQ(artifact->checksum->hex, side + " ");
    }
    // No side file, or one that is not UTF-8: no checksum at all.
    auto bare = parse_download_entry(json::parse(R"({"url":"https://x.example.org/a.jar"})"),
                                     dir / "other.jar", kEndpoints);
    // A missing checksum is not an error: the entry is still accepted and the field stays empty.
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->checksum.has_value());
    // The bytes 0xFF and 0xFE never occur in UTF-8, so the file cannot be read as text.
    dir.write("bad.sha256", "\xff\xfe");
    auto bad = parse_download_entry(json::parse(R"({"url":"https://x.example.org/a.jar"})"), dir / "bad.jar",
                                    kEndpoints);
    ASSERT_TRUE(bad.has_value());
    EXPECT_FALSE(bad->checksum.has_value());
}

TEST(ParseDownloadEntry, KeepsOnlyNonNegativeIntegerSizes) {
    TempDir dir;
    // The last value is 2^64, one more than an unsigned 64-bit integer holds, so the JSON parser
    // stores it as a floating-point number. An unusable size is dropped without failing the entry.
    for (const char* size : {"-1", "1.5", "\"12\"", "true", "18446744073709551616"}) {
        const json entry =
            json::parse(std::string(R"({"url":"https://x.example.org/a","size":)") + size + "}");
        auto artifact = parse_download_entry(entry, dir / "a", kEndpoints);
        ASSERT_TRUE(artifact.has_value()) << size;
        EXPECT_FALSE(artifact->size.has_value()) << size;
    }
    auto zero = parse_download_entry(json::parse(R"({"url":"https://x.example.org/a","size":0})"), dir / "a",
                                     kEndpoints);
    ASSERT_TRUE(zero.has_value());
    // Zero is a known size and must not be confused with an absent one.
    EXPECT_EQ(zero->size, 0u);
}

TEST(ParseDownloadEntry, WithoutUsableUrlFails) {
    TempDir dir;
    // The url is missing, is a number, or the entry itself is no object. All of them give the URL
    // error instead of throwing on the wrong JSON type.
    for (const char* entry : {R"({"sha1":"x"})", R"({"url":5})", R"("https://x.example.org/a")", "null"}) {
        auto artifact = parse_download_entry(json::parse(entry), dir / "a", kEndpoints);
        ASSERT_FALSE(artifact.has_value()) << entry;
        EXPECT_EQ(artifact.error().message, "Invalid publisher URL");
    }
}

// Such an entry passes with its checksum and size intact, unlike one that lacks the url field,
// which fails.
TEST(ParseDownloadEntry, EmptyUrlNamesAGeneratedFile) {
    TempDir dir;
    const std::string sha1(40, 'a');
    auto artifact =
        parse_download_entry(json{{"url", ""}, {"sha1", sha1}, {"size", 3}}, dir / "client.jar", kEndpoints);
    ASSERT_TRUE(artifact.has_value());
    EXPECT_EQ(artifact->url, "");
    EXPECT_EQ(artifact->checksum->hex, sha1);
    EXPECT_EQ(artifact->size, 3u);
}

TEST(FindManifestVersion, MatchesTheIdExactly) {
    // The list mixes in a bare number, a numeric id, an id that merely begins with the wanted
    // text, and a duplicate. Unusable items are skipped and the first exact match is returned.
    const json manifest = json::parse(R"({"versions":[5,{"id":7},{"id":"1.20.1-rc1","url":"a"},
        {"id":"1.20.1","url":"first"},{"id":"1.20.1","url":"second"}]})");
    // The result points into the array passed in, so the manifest has to outlive it.
    const json* found = find_manifest_version(&manifest["versions"], "1.20.1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)["url"], "first");
    // Neither a prefix nor a trailing space counts as a match.
    EXPECT_EQ(find_manifest_version(&manifest["versions"], "1.20"), nullptr);
    EXPECT_EQ(find_manifest_version(&manifest["versions"], "1.20.1 "), nullptr);
    const json not_array = json::object();
    // A value of the wrong type and a null pointer both mean "not found", so a caller can hand on
    // a lookup that came up empty.
    EXPECT_EQ(find_manifest_version(&not_array, "1.20.1"), nullptr);
    EXPECT_EQ(find_manifest_version(nullptr, "1.20.1"), nullptr);
}

TEST(MergeVersionJson, AppendsLibrariesAndArgumentsAndReplacesTheRest) {
    const json parent = json::parse(R"({"id":"1.20.1","mainClass":"net.minecraft.client.main.Main",
        "libraries":[{"name":"a:a:1"},{"name":"b:b:1"}],
        "arguments":{"game":["--username","${auth_player_name}"],"jvm":["-Xss1M"],"default-user-jvm":["-X"]},
        "assetIndex":{"id":"5"}})");
    const json profile = json::parse(R"({"id":"fabric-loader-0.15.11-1.20.1","inheritsFrom":"1.20.1",
        "mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient",
        "libraries":[{"name":"b:b:1"},{"name":"net.fabricmc:fabric-loader:0.15.11","url":"https://maven.fabricmc.net/"}],
        "arguments":{"game":[],"jvm":["-DFabricMcEmu= net.minecraft.client.main.Main "],"extra":1}})");
    // The argument order matters: the parent comes first and the profile that inherits from it
    // second.
    const json merged = merge_version_json(parent, profile);
    EXPECT_EQ(merged["id"], "fabric-loader-0.15.11-1.20.1");
    EXPECT_EQ(merged["inheritsFrom"], "1.20.1");
    EXPECT_EQ(merged["mainClass"], "net.fabricmc.loader.impl.launch.knot.KnotClient");
    // Parent libraries come first and the profile's follow. Nothing is deduplicated, so b:b:1
    // appears twice.
    EXPECT_EQ(merged["libraries"], json::parse(R"([{"name":"a:a:1"},{"name":"b:b:1"},{"name":"b:b:1"},
        {"name":"net.fabricmc:fabric-loader:0.15.11","url":"https://maven.fabricmc.net/"}])"));
    // The game and jvm lists are joined, parent first. Another list of the parent is kept, but an
    // unknown key in the profile's arguments, here "extra", is dropped.
    EXPECT_EQ(merged["arguments"], json::parse(R"({"game":["--username","${auth_player_name}"],
        "jvm":["-Xss1M","-DFabricMcEmu= net.minecraft.client.main.Main "],"default-user-jvm":["-X"]})"));
    // A key the profile does not mention is inherited unchanged.
    EXPECT_EQ(merged["assetIndex"], parent["assetIndex"]);
}

TEST(MergeVersionJson, OnlyGameArgumentsKeepTheParentsJvmList) {
    const json parent = json::parse(R"({"arguments":{"jvm":["-a"],"game":["x"]}})");
    const json merged = merge_version_json(parent, json::parse(R"({"arguments":{"game":["y"]}})"));
    EXPECT_EQ(merged["arguments"], json::parse(R"({"jvm":["-a"],"game":["x","y"]})"));
    // A legacy parent with no `arguments` gets both lists written.
    const json legacy = merge_version_json(json::parse(R"({"minecraftArguments":"--a"})"),
                                           json::parse(R"({"arguments":{"game":["y"]}})"));
    // The jvm list is written even when neither side has one, as an empty array.
    EXPECT_EQ(legacy["arguments"], json::parse(R"({"jvm":[],"game":["y"]})"));
}

TEST(MergeVersionJson, OddShapesDoNotCrash) {
    const json parent = json::parse(R"({"libraries":"none","arguments":"text"})");
    const json merged =
        merge_version_json(parent, json::parse(R"({"libraries":[1],"arguments":{"jvm":["-b"]}})"));
    // A parent value of the wrong type counts as an empty list, so just the profile's items
    // remain.
    EXPECT_EQ(merged["libraries"], json::parse("[1]"));
    EXPECT_EQ(merged["arguments"], json::parse(R"({"jvm":["-b"],"game":[]})"));
    // When one side is no object, the result is the other side.
    EXPECT_EQ(merge_version_json(parent, json::array()), parent);
    EXPECT_EQ(merge_version_json(json::array(), json::parse(R"({"id":"x"})")), json::parse(R"({"id":"x"})"));
}

TEST(TextFiles, ReadLimitedRefusesInvalidUtf8AndWriteCheckedRefusesLinks) {
    TempDir dir;
    dir.write("ok.txt", "abc");
    // 0xC3 opens a two-byte UTF-8 sequence that the end of the file cuts short.
    dir.write("bad.txt", "a\xc3");
    EXPECT_EQ(read_text_file_limited(dir / "ok.txt").value(), "abc");
    auto bad = read_text_file_limited(dir / "bad.txt");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text, "Invalid text file");

    // The folder "deep" does not exist yet, so the write has to create missing parents.
    ASSERT_TRUE(write_file_checked(dir / "deep/side.sha256", std::string(64, 'f')).has_value());
    EXPECT_EQ(pellix::testing::read_file(dir / "deep/side.sha256"), std::string(64, 'f'));
    std::filesystem::create_symlink(dir / "ok.txt", dir / "link.sha256");
    auto refused = write_file_checked(dir / "link.sha256", "x");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "Unsafe filesystem path or link");
    // The link's target is unchanged, which shows that the refusal comes before any byte is
    // written through the link.
    EXPECT_EQ(pellix::testing::read_file(dir / "ok.txt"), "abc");
}

// The publisher's metadata host, served on loopback.
class ManifestTest : public ::testing::Test {
  protected:
    // Runs before each test, so each one starts with a new server, an empty folder and a zero
    // count. The route is registered before the server starts to accept requests.
    void SetUp() override {
        server.server().Get(
            "/mc/game/version_manifest_v2.json", [this](const httplib::Request&, httplib::Response& res) {
                ++requests;
                res.set_content(
                    R"({"latest":{"release":"1.20.1"},"versions":[{"id":"1.20.1","type":"release"}]})",
                    "application/json");
            });
        server.start();
    }

    // Each call builds its own network, so online and offline clients in one test do not affect
    // each other. The server keeps running in both cases; only the port behind the name changes.
    pellix::net::HttpClients clients_for(bool online) {
        auto network = std::make_shared<TestNetwork>();
        // Offline: the name leads to a loopback port where nothing listens.
        network->map(kEndpoints.metadata_host, online ? server.port() : 9);
        auto built = pellix::net::build_http_clients(network);
        // ASSERT macros need a function that returns void, so this helper can only use EXPECT.
        EXPECT_TRUE(built.has_value());
        return std::move(*built);
    }

    // Atomic because the handler adds to it while the test reads it from its own thread. Declared
    // before the server, it is destroyed after it, so the handler's counter outlives the server
    // object.
    std::atomic<int> requests{0};
    TestHttpsServer server{{kEndpoints.metadata_host}};
    TempDir data;
};

TEST_F(ManifestTest, FetchStoresTheManifestSortedAndOfflineReturnsTheStoredCopy) {
    auto fetched = fetch_version_manifest(clients_for(true), data.path(), kEndpoints);
    ASSERT_TRUE(fetched.has_value()) << fetched.error().message;
    EXPECT_EQ((*fetched)["versions"][0]["id"], "1.20.1");
    // The file is compared byte for byte: it is the parsed manifest written again with two-space
    // indentation and no final newline, not the body as served.
    EXPECT_EQ(
        pellix::testing::read_file(data / "cache/manifest.json"),
        "{\n  \"latest\": {\n    \"release\": \"1.20.1\"\n  },\n  \"versions\": [\n    {\n      \"id\": "
        "\"1.20.1\",\n      \"type\": \"release\"\n    }\n  ]\n}");

    auto offline = fetch_version_manifest(clients_for(false), data.path(), kEndpoints);
    ASSERT_TRUE(offline.has_value()) << offline.error().message;
    EXPECT_EQ(*offline, *fetched);
    // The count stays at one, so the second result came from the disk.
    EXPECT_EQ(requests.load(), 1);
}

TEST_F(ManifestTest, OfflineWithoutUsableCopyGivesTheRightError) {
    // With no stored copy to fall back on, the caller gets the original network error.
    auto nothing = fetch_version_manifest(clients_for(false), data.path(), kEndpoints);
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error().code, "network");

    // A folder at the cache path counts as no copy, so the network error stands. It must be
    // removed again before a file can be written under that name.
    std::filesystem::create_directories(data / "cache/manifest.json");
    auto folder = fetch_version_manifest(clients_for(false), data.path(), kEndpoints);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().code, "network");
    std::filesystem::remove(data / "cache/manifest.json");

    // Once a regular file exists, its own failure replaces the network error, and the message
    // gives the position of the JSON error.
    data.write("cache/manifest.json", "{\"versions\": [}");
    auto broken = fetch_version_manifest(clients_for(false), data.path(), kEndpoints);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().code, "metadata");
    EXPECT_NE(broken.error().message.find("at line 1 column"), std::string::npos) << broken.error().message;

    // A link to a good copy is followed to decide, then refused by the confined read.
    data.write("elsewhere.json", "{}");
    // Creating the symlink fails if the name is taken, so the broken copy has to go first.
    std::filesystem::remove(data / "cache/manifest.json");
    std::filesystem::create_symlink(data / "elsewhere.json", data / "cache/manifest.json");
    auto linked = fetch_version_manifest(clients_for(false), data.path(), kEndpoints);
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error().message, "Unsafe filesystem path or link");
}

TEST_F(ManifestTest, FetchedManifestThatCannotBeStoredFails) {
    if (::geteuid() == 0) {
        // Root writes through folder permissions; a file in place of the cache folder blocks the store.
        data.write("cache", "not a folder");
    } else {
        // Read and execute permission lets the fetch look into the folder but not create a file
        // there.
        std::filesystem::create_directories(data / "cache");
        std::filesystem::permissions(data / "cache",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    auto fetched = fetch_version_manifest(clients_for(true), data.path(), kEndpoints);
    EXPECT_FALSE(fetched.has_value());
    // The one request shows that the download went through and that storing it is what failed. The
    // caller gets an error, not a manifest that was never saved.
    EXPECT_EQ(requests.load(), 1);
    // Restores the permissions so that the temporary folder can be deleted. The checks above use
    // EXPECT, so these lines run even after a failed one. When run as root, "cache" is a plain
    // file, hence the directory test.
    std::filesystem::permissions(data.path(), std::filesystem::perms::owner_all);
    if (std::filesystem::is_directory(data / "cache"))
        std::filesystem::permissions(data / "cache", std::filesystem::perms::owner_all);
}

}  // namespace

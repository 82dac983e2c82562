/*
 * Runs complete preparations of three game versions, and of Fabric and Quilt on top of one,
 * against a loopback mirror. Publisher builds the documents, jars and assets, serves them and
 * keeps their bytes, so the tests can compare the cache, the instance folder and the returned
 * receipt with what was published. Request counts show what was taken from the cache and what was
 * fetched again. The later tests damage files, break the receipt or cancel at different moments,
 * and check what stays on disk and whether the next run recovers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/hash.h"
#include "game/prepare.h"
#include "game/prepared.h"
#include "game/version_metadata.h"
#include "prepare_fixtures.h"
#include "support/zip_writer.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using namespace pellix::game;
using pellix::testing::Mirror;
using pellix::testing::pattern_bytes;
using pellix::testing::PrepareHarness;
using pellix::testing::read_file;
using pellix::testing::served;
using pellix::testing::sha1_hex;
using pellix::testing::sha256_hex;
namespace fs = std::filesystem;

// The mirror looks up bodies by path alone, so the host matters for the URL but not for the body
// that is found. Paths must therefore differ even between hosts.
constexpr const char* kMeta = "piston-meta.mojang.com";
constexpr const char* kData = "piston-data.mojang.com";
constexpr const char* kLibraries = "libraries.minecraft.net";
constexpr const char* kResources = "resources.download.minecraft.net";
constexpr const char* kFabricMaven = "maven.fabricmc.net";

// A library with a `downloads` → `artifact` entry served from the game's repository.
json artifact_library(Mirror& mirror, const std::string& name, const std::string& path,
                      const std::string& body) {
    // served() registers the body and returns its sha1, size and url. The path added next has no
    // leading slash, since it is relative to the libraries folder.
    json entry = served(mirror, kLibraries, "/" + path, body);
    entry["path"] = path;
    return {{"name", name}, {"downloads", {{"artifact", entry}}}};
}

// Returns the bare entry, to be placed under a classifier name, where artifact_library wraps it
// into a whole library.
json classifier_entry(Mirror& mirror, const std::string& path, const std::string& body) {
    json entry = served(mirror, kLibraries, "/" + path, body);
    entry["path"] = path;
    return entry;
}

// An asset index over `objects` (name → body); members of `flags` are added to the index.
struct AssetSet {
    json index;
    // Asset name to body, kept so that a test can compare the copies laid out under these names.
    std::map<std::string, std::string> by_name;
};

AssetSet publish_assets(Mirror& mirror, const std::map<std::string, std::string>& objects,
                        const json& flags = json::object()) {
    AssetSet set;
    // The flags are copied first, so members such as virtual end up beside objects at the top
    // level of the index.
    set.index = flags;
    set.index["objects"] = json::object();
    for (const auto& [name, body] : objects) {
        const std::string hash = sha1_hex(body);
        set.index["objects"][name] = {{"hash", hash}, {"size", body.size()}};
        // Objects are stored by digest, with its first two hex digits as the folder. Two names
        // with equal bodies give the same path, and the second put replaces the body with an equal
        // one.
        mirror.put(kResources, "/" + hash.substr(0, 2) + "/" + hash, body);
        set.by_name[name] = body;
    }
    return set;
}

json asset_index_entry(Mirror& mirror, const std::string& id, const AssetSet& set) {
    // Printed once, so the digest in the path, the digest in the entry and the served body all
    // belong to the same text.
    const std::string text = set.index.dump();
    json entry = served(mirror, kMeta, "/v1/packages/" + sha1_hex(text) + "/" + id + ".json", text);
    entry["id"] = id;
    entry["totalSize"] = 0;
    return entry;
}

// The publisher's side of three game versions: 1.20.1 (modern arguments with rules, a logging
// configuration, Java 17), 1.8.9 (legacy arguments, natives by classifier with exclusions, a Maven-only
// library without checksum, a virtual asset index) and 1.5.2 (an index mapped to resources).
struct Publisher {
    // A reference, not a copy: the mirror has to outlive the publisher.
    Mirror& mirror;
    json manifest{{"latest", {{"release", "1.20.1"}, {"snapshot", "1.20.1"}}}, {"versions", json::array()}};
    // The version documents as published, for comparison with the metadata of a preparation.
    std::map<std::string, json> versions;
    std::map<std::string, std::string> jars;  // path below cache/libraries → bytes
    std::string modern_client = pattern_bytes(3000, 1);
    std::string logging_config = "<Configuration status=\"WARN\"></Configuration>\n";
    AssetSet modern_assets, legacy_assets, old_assets;

    // The manifest is served last, because each of the three calls adds its entry to it through
    // publish().
    explicit Publisher(Mirror& m) : mirror(m) {
        add_modern();
        add_legacy();
        add_old();
        mirror.put(kMeta, "/mc/game/version_manifest_v2.json", manifest.dump());
    }

    // Stores the bytes under their cache path and returns them, so a single call both feeds
    // artifact_library and keeps the expected content.
    std::string jar(const std::string& path, std::size_t size, unsigned seed) {
        return jars[path] = pattern_bytes(size, seed);
    }

    void publish(const std::string& id, json version) {
        // The digest is taken from this exact text, and the same text is served; printing the
        // document again in another layout would break the check.
        const std::string text = version.dump(2);
        json entry = {{"id", id},
                      {"type", "release"},
                      {"time", "2023-06-12T13:25:51+00:00"},
                      {"releaseTime", "2023-06-12T13:25:51+00:00"},
                      {"complianceLevel", 1}};
        const std::string path = "/v1/packages/" + sha1_hex(text) + "/" + id + ".json";
        entry["url"] = mirror.put(kMeta, path, text);
        entry["sha1"] = sha1_hex(text);
        // Changes the manifest in memory alone. An entry added after the constructor has served
        // the manifest would not reach the client.
        manifest["versions"].push_back(entry);
        versions[id] = std::move(version);
    }

    void add_modern() {
        // The icon and the language file have the same body on purpose: one object must serve both
        // names and be listed once in the receipt.
        modern_assets =
            publish_assets(mirror, {{"icons/icon_16x16.png", pattern_bytes(700, 11)},
                                    {"minecraft/lang/en_us.json", pattern_bytes(700, 11)},
                                    {"minecraft/sounds/ambient/cave/cave1.ogg", pattern_bytes(2500, 12)}});
        // In this version the natives are a library of their own, chosen by rules and kept on the
        // class path, unlike the classifiers of 1.8.9.
        const std::string natives = "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar";
        // The Windows and macOS libraries are not stored in jars: on Linux they must not be
        // fetched, so no test needs their bytes.
        json libraries = json::array({
            artifact_library(mirror, "com.mojang:logging:1.1.1", "com/mojang/logging/1.1.1/logging-1.1.1.jar",
                             jar("com/mojang/logging/1.1.1/logging-1.1.1.jar", 900, 2)),
            artifact_library(mirror, "org.lwjgl:lwjgl:3.3.1", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                             jar("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar", 1200, 3)),
            artifact_library(mirror, "org.lwjgl:lwjgl:3.3.1:natives-linux", natives, jar(natives, 800, 4)),
            artifact_library(mirror, "org.lwjgl:lwjgl:3.3.1:natives-windows",
                             "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar", pattern_bytes(10, 5)),
            artifact_library(mirror, "ca.weblite:java-objc-bridge:1.1",
                             "ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar",
                             pattern_bytes(10, 6)),
            artifact_library(mirror, "com.mojang:text2speech:1.17.9",
                             "com/mojang/text2speech/1.17.9/text2speech-1.17.9.jar",
                             jar("com/mojang/text2speech/1.17.9/text2speech-1.17.9.jar", 400, 7)),
        });
        // The numbers are positions in the array above: 2 and 3 are the natives for Linux and
        // Windows, 4 the macOS bridge, 5 text2speech. A library inserted before them shifts the
        // rules onto the wrong entries.
        libraries[2]["rules"] = json::parse(R"([{"action":"allow","os":{"name":"linux"}}])");
        libraries[3]["rules"] = json::parse(R"([{"action":"allow","os":{"name":"windows"}}])");
        libraries[4]["rules"] = json::parse(R"([{"action":"allow","os":{"name":"osx"}}])");
        // The first rule allows every system and the second takes macOS out again, so on Linux the
        // library stays.
        libraries[5]["rules"] =
            json::parse(R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])");

        json logging_file = served(
            mirror, kData, "/v1/objects/" + sha1_hex(logging_config) + "/client-1.12.xml", logging_config);
        // The id becomes the file name under cache/logging, where the first test expects the
        // configuration.
        logging_file["id"] = "client-1.12.xml";
        // The prepared metadata must equal this document, so rules and ${...} placeholders have to
        // come through the preparation unchanged.
        publish("1.20.1",
                {{"id", "1.20.1"},
                 {"type", "release"},
                 {"mainClass", "net.minecraft.client.main.Main"},
                 {"minimumLauncherVersion", 21},
                 {"arguments", json::parse(R"({
                    "game": ["--username", "${auth_player_name}", "--version", "${version_name}",
                             {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"},
                             {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
                              "value": ["--width", "${resolution_width}", "--height", "${resolution_height}"]}],
                    "jvm": [{"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
                            {"rules": [{"action": "allow", "os": {"arch": "x86"}}], "value": "-Xss1M"},
                            "-Djava.library.path=${natives_directory}", "-cp", "${classpath}"]})")},
                 {"assetIndex", asset_index_entry(mirror, "5", modern_assets)},
                 {"assets", "5"},
                 {"downloads",
                  {{"client", served(mirror, kData, "/v1/objects/" + sha1_hex(modern_client) + "/client.jar",
                                     modern_client)}}},
                 {"javaVersion", {{"component", "java-runtime-gamma"}, {"majorVersion", 17}}},
                 {"libraries", libraries},
                 {"logging",
                  {{"client",
                    {{"argument", "-Dlog4j.configurationFile=${path}"},
                     {"file", logging_file},
                     {"type", "log4j2-xml"}}}}}});
    }

    void add_legacy() {
        legacy_assets = publish_assets(mirror,
                                       {{"sounds/step/grass1.ogg", pattern_bytes(1500, 21)},
                                        {"lang/en_US.lang", "language.name=English\n"}},
                                       {{"virtual", true}});
        // Each archive carries a META-INF entry next to its libraries, so the exclusions below
        // have something to leave out.
        const std::string lwjgl_natives =
            pellix::testing::make_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                       {"liblwjgl64.so", pattern_bytes(600, 22), true},
                                       {"libopenal64.so", pattern_bytes(300, 23)}});
        // README.txt is there for the second exclusion of this library, which the lwjgl archive
        // does not have.
        const std::string jinput_natives =
            pellix::testing::make_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                       {"libjinput-linux64.so", pattern_bytes(200, 24)},
                                       {"README.txt", "not for the game\n"}});
        const std::string platform = "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/";
        const std::string jinput = "net/java/jinput/jinput-platform/2.0.5/";
        jars[platform + "lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar"] = lwjgl_natives;
        jars[jinput + "jinput-platform-2.0.5-natives-linux.jar"] = jinput_natives;
        // This library has both sides: a normal jar for the class path and native archives as
        // classifiers.
        json lwjgl = artifact_library(mirror, "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209",
                                      platform + "lwjgl-platform-2.9.4-nightly-20150209.jar",
                                      jar(platform + "lwjgl-platform-2.9.4-nightly-20150209.jar", 500, 25));
        // Just the Linux archive is a real zip. The Windows one is ten bytes that could not be
        // unpacked, so choosing it by mistake would show.
        lwjgl["downloads"]["classifiers"] = {
            {"natives-linux",
             classifier_entry(mirror, platform + "lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar",
                              lwjgl_natives)},
            {"natives-windows",
             classifier_entry(mirror, platform + "lwjgl-platform-2.9.4-nightly-20150209-natives-windows.jar",
                              pattern_bytes(10, 26))}};
        // Maps the system's name to a classifier. The one for osx has no entry above, which does
        // not matter on Linux.
        lwjgl["natives"] = {
            {"linux", "natives-linux"}, {"osx", "natives-osx"}, {"windows", "natives-windows"}};
        lwjgl["extract"] = {{"exclude", {"META-INF/"}}};
        // Has classifiers but no artifact, so it adds files to the natives folder and nothing to
        // the class path.
        json input = {
            {"name", "net.java.jinput:jinput-platform:2.0.5"},
            {"downloads",
             {{"classifiers",
               {{"natives-linux", classifier_entry(mirror, jinput + "jinput-platform-2.0.5-natives-linux.jar",
                                                   jinput_natives)}}}}},
            {"natives", {{"linux", "natives-linux"}}},
            {"extract", {{"exclude", {"META-INF/", "README"}}}}};
        // Known by its Maven name only: no checksum anywhere.
        const std::string jorbis = "com/paulscode/codecjorbis/20101023/codecjorbis-20101023.jar";
        // The path follows from the Maven name: dots of the group become slashes, then come
        // artifact, version and artifact-version.jar. The client has to derive it in the same way,
        // as the library entry gives nothing but the name.
        mirror.put(kLibraries, "/" + jorbis, jar(jorbis, 350, 27));
        const std::string client = pattern_bytes(2000, 28);
        // Without javaVersion and logging: the test expects Java 8 and no logging argument for
        // such a version.
        publish(
            "1.8.9",
            {{"id", "1.8.9"},
             {"type", "release"},
             {"mainClass", "net.minecraft.client.main.Main"},
             {"minecraftArguments",
              "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} "
              "--assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} "
              "--accessToken ${auth_access_token} --userProperties ${user_properties} --userType "
              "${user_type}"},
             {"assetIndex", asset_index_entry(mirror, "legacy", legacy_assets)},
             {"assets", "legacy"},
             {"downloads",
              {{"client", served(mirror, kData, "/v1/objects/" + sha1_hex(client) + "/client.jar", client)}}},
             {"libraries",
              {artifact_library(mirror, "com.mojang:netty:1.8.8", "com/mojang/netty/1.8.8/netty-1.8.8.jar",
                                jar("com/mojang/netty/1.8.8/netty-1.8.8.jar", 450, 29)),
               lwjgl,
               input,
               {{"name", "com.paulscode:codecjorbis:20101023"}}}}});
    }

    void add_old() {
        // With map_to_resources set, the assets are expected under their names in the instance's
        // resources folder.
        old_assets = publish_assets(mirror, {{"sound/random/click.ogg", pattern_bytes(800, 31)}},
                                    {{"map_to_resources", true}});
        const std::string client = pattern_bytes(1000, 32);
        publish(
            "1.5.2",
            {{"id", "1.5.2"},
             {"type", "release"},
             {"mainClass", "net.minecraft.launchwrapper.Launch"},
             {"minecraftArguments", "${auth_player_name} ${auth_session} --gameDir ${game_directory}"},
             {"assetIndex", asset_index_entry(mirror, "pre-1.6", old_assets)},
             {"assets", "pre-1.6"},
             {"downloads",
              {{"client", served(mirror, kData, "/v1/objects/" + sha1_hex(client) + "/client.jar", client)}}},
             {"libraries", json::array()}});
    }
};

// The loader profiles of the Fabric and Quilt metadata services for 1.20.1.
void publish_loader_profiles(Mirror& mirror, std::map<std::string, std::string>& jars) {
    // Serves a jar below the repository's base path and stores its bytes by cache path. The base
    // must agree with the url in the profile: "/" for Fabric, "/repository/release/" for Quilt.
    auto maven = [&](const std::string& host, const std::string& base, const std::string& path,
                     std::size_t size, unsigned seed) {
        jars[path] = pattern_bytes(size, seed);
        mirror.put(host, base + path, jars[path]);
        return jars[path];
    };
    const std::string asm_jar = maven(kFabricMaven, "/", "org/ow2/asm/asm/9.6/asm-9.6.jar", 640, 41);
    // The returned bytes are dropped because the profile lists this jar without a checksum.
    maven(kFabricMaven, "/", "net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar", 520, 42);
    const std::string loader_jar =
        maven(kFabricMaven, "/", "net/fabricmc/fabric-loader/0.15.0/fabric-loader-0.15.0.jar", 880, 43);
    maven("maven.quiltmc.org", "/repository/release/",
          "org/quiltmc/quilt-loader/0.23.0/quilt-loader-0.23.0.jar", 910, 44);

    // Two libraries come with sha1 and size, the one between them with neither, so both ways of
    // checking occur in one profile. The jvm argument has blanks inside and at its end and must
    // stay a single argument.
    const json fabric = {
        {"id", "fabric-loader-0.15.0-1.20.1"},
        {"inheritsFrom", "1.20.1"},
        {"releaseTime", "2023-11-30T19:44:04+0000"},
        {"time", "2023-11-30T19:44:04+0000"},
        {"type", "release"},
        {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
        {"arguments", {{"game", json::array()}, {"jvm", {"-DFabricMcEmu= net.minecraft.client.main.Main "}}}},
        {"libraries",
         {{{"name", "org.ow2.asm:asm:9.6"},
           {"url", "https://maven.fabricmc.net/"},
           {"sha1", sha1_hex(asm_jar)},
           {"size", asm_jar.size()}},
          {{"name", "net.fabricmc:intermediary:1.20.1"}, {"url", "https://maven.fabricmc.net/"}},
          {{"name", "net.fabricmc:fabric-loader:0.15.0"},
           {"url", "https://maven.fabricmc.net/"},
           {"sha1", sha1_hex(loader_jar)},
           {"size", loader_jar.size()}}}}};
    mirror.put("meta.fabricmc.net", "/v2/versions/loader/1.20.1/0.15.0/profile/json", fabric.dump());
    // No library here has a checksum. There is no jvm list either, so the merged one still ends
    // with the game's ${classpath}.
    const json quilt = {
        {"id", "quilt-loader-0.23.0-1.20.1"},
        {"inheritsFrom", "1.20.1"},
        {"type", "release"},
        {"mainClass", "org.quiltmc.loader.impl.launch.knot.KnotClient"},
        {"arguments", {{"game", json::array()}}},
        {"libraries",
         {{{"name", "org.quiltmc:quilt-loader:0.23.0"},
           {"url", "https://maven.quiltmc.org/repository/release/"}},
          {{"name", "net.fabricmc:intermediary:1.20.1"}, {"url", "https://maven.fabricmc.net/"}}}}};
    mirror.put("meta.quiltmc.org", "/v3/versions/loader/1.20.1/0.23.0/profile/json", quilt.dump());
    // Served at the address for 1.20.1 although it inherits from 1.19.4, which the client must
    // notice from the content.
    json other = fabric;
    other["inheritsFrom"] = "1.19.4";
    other["id"] = "fabric-loader-0.14.0-1.19.4";
    mirror.put("meta.fabricmc.net", "/v2/versions/loader/1.20.1/0.14.0/profile/json", other.dump());
}

class PrepareVersion : public ::testing::Test {
  protected:
    PrepareHarness h;
    // Declared after the harness because it takes the harness's mirror; members are destroyed in
    // reverse order, so the reference stays valid.
    Publisher publisher{h.mirror};

    fs::path library(const std::string& path) const { return h.cache() / "libraries" / path; }
    // Finds an asset by its content, in the layout of the cache: the first two digits of the
    // SHA-1, then the whole digest.
    fs::path object(const std::string& body) const {
        const std::string hash = sha1_hex(body);
        return h.cache() / "assets/objects" / hash.substr(0, 2) / hash;
    }
    // Computes size and SHA-256 from the bytes on disk, independently of the receipt under test.
    static pellix::game::Receipt receipt_of(const fs::path& path) {
        const std::string bytes = read_file(path);
        return {path.string(), bytes.size(), sha256_hex(bytes)};
    }
    // An unchanged time shows that a run did not write the receipt again.
    fs::file_time_type receipt_time() const {
        return fs::last_write_time(h.instance_folder() / "runtime.json");
    }
};

TEST_F(PrepareVersion, BuildsTheModernReceiptByteForByteAndReusesItOffline) {
    auto prepared = h.prepare(h.instance("1.20.1"));
    ASSERT_TRUE(prepared) << prepared.error().code << ": " << prepared.error().message;

    // The receipt as it must be written: every path, in order, with the real sizes and digests.
    const fs::path client = h.cache() / "versions/1.20.1.jar";
    const fs::path config = h.cache() / "logging/client-1.12.xml";
    // The order is part of the expectation: the client jar, the libraries allowed on Linux as the
    // version lists them, and the logging configuration last.
    const std::vector<fs::path> batch = {client,
                                         library("com/mojang/logging/1.1.1/logging-1.1.1.jar"),
                                         library("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar"),
                                         library("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"),
                                         library("com/mojang/text2speech/1.17.9/text2speech-1.17.9.jar"),
                                         config};
    Prepared expected;
    expected.platform = "linux";
    expected.metadata = publisher.versions["1.20.1"];
    // Takes the libraries alone: of the six entries, 0 is the client and 5 the configuration, so i
    // runs from 1 to 4.
    for (std::size_t i = 1; i + 1 < batch.size(); ++i)
        expected.classpath.push_back(batch[i].string());
    // The client jar is first in the batch but last on the class path.
    expected.classpath.push_back(client.string());
    expected.natives = (h.instance_folder() / "natives").string();
    expected.assets = (h.cache() / "assets").string();
    expected.asset_index = "5";
    expected.java_major = 17;
    expected.logging = "-Dlog4j.configurationFile=" + config.string();
    // The integrity list keeps the order of the batch and continues with the asset index and the
    // objects, nine files in all.
    std::vector<fs::path> files = batch;
    files.push_back(h.cache() / "assets/indexes/5.json");
    // Two names share one object, which is listed once, in key order.
    files.push_back(object(pattern_bytes(700, 11)));
    files.push_back(object(pattern_bytes(2500, 12)));
    for (const fs::path& file : files) {
        expected.integrity.push_back(receipt_of(file));
        expected.files.emplace_back(file.string(), fs::file_size(file));
    }
    EXPECT_EQ(*prepared, expected);
    // Compares the file with the printed form of the expected value, so the written text is
    // checked as well as the returned struct.
    EXPECT_EQ(read_file(h.instance_folder() / "runtime.json"), *print_prepared(expected));
    EXPECT_EQ(read_file(client), publisher.modern_client);
    EXPECT_TRUE(fs::is_directory(h.instance_folder() / "natives"));
    // The rules exclude the Windows and macOS libraries, so they must not even be downloaded.
    EXPECT_FALSE(fs::exists(library("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar")));
    EXPECT_FALSE(fs::exists(library("ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar")));

    // Progress went through the three stages.
    std::set<std::string> stages;
    // An event without a stage adds an empty string instead of failing; the check below asks only
    // for the three known names.
    for (const auto& event : h.events.named("backend-progress"))
        stages.insert(event.json().value("stage", ""));
    EXPECT_TRUE(stages.contains("minecraft") && stages.contains("libraries") && stages.contains("assets"));

    // Trusted again: no request, nothing written.
    const int requests = h.mirror.log.total();
    const auto written = receipt_time();
    // Gives the clock time to move on, so a second write would show as a later file time.
    std::this_thread::sleep_for(20ms);
    auto again = h.prepare(h.instance("1.20.1"));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*again, expected);
    // Not even the manifest is asked for while the receipt holds.
    EXPECT_EQ(h.mirror.log.total(), requests);
    EXPECT_EQ(receipt_time(), written);

    // And with the hosts gone from the network.
    h.mirror.stop();
    auto offline = h.prepare(h.instance("1.20.1"));
    ASSERT_TRUE(offline) << offline.error().code << ": " << offline.error().message;
    EXPECT_EQ(*offline, expected);
}

TEST_F(PrepareVersion, LegacyVersionUnpacksNativesWithoutExclusionsAndCopiesVirtualAssets) {
    auto prepared = h.prepare(h.instance("1.8.9"));
    ASSERT_TRUE(prepared) << prepared.error().code << ": " << prepared.error().message;

    const fs::path natives = h.instance_folder() / "natives";
    EXPECT_EQ(read_file(natives / "liblwjgl64.so"), pattern_bytes(600, 22));
    EXPECT_EQ(read_file(natives / "libopenal64.so"), pattern_bytes(300, 23));
    EXPECT_EQ(read_file(natives / "libjinput-linux64.so"), pattern_bytes(200, 24));
    // Left out by the "README" exclusion, which works as a prefix and covers README.txt.
    EXPECT_FALSE(fs::exists(natives / "README.txt"));
    EXPECT_FALSE(fs::exists(natives / "META-INF"));

    // Native archives stay off the class path; the client jar comes last.
    EXPECT_EQ(prepared->classpath,
              (std::vector<std::string>{
                  library("com/mojang/netty/1.8.8/netty-1.8.8.jar").string(),
                  library("org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/"
                          "lwjgl-platform-2.9.4-nightly-20150209.jar")
                      .string(),
                  library("com/paulscode/codecjorbis/20101023/codecjorbis-20101023.jar").string(),
                  (h.cache() / "versions/1.8.9.jar").string()}));
    // The version names no Java, and 8 is what the preparation falls back to.
    EXPECT_EQ(prepared->java_major, 8u);
    EXPECT_FALSE(prepared->logging.has_value());
    EXPECT_EQ(prepared->asset_index, "legacy");

    // The library without a checksum got its side file.
    const fs::path jorbis = library("com/paulscode/codecjorbis/20101023/codecjorbis-20101023.jar");
    // No published digest exists for this jar, so the SHA-256 of the downloaded bytes is kept
    // beside it and later runs can check against that.
    EXPECT_EQ(read_file(checksum_side_path(jorbis)),
              sha256_hex(publisher.jars.at("com/paulscode/codecjorbis/20101023/codecjorbis-20101023.jar")));

    // The unpacked natives are covered by the receipt, after the asset index and before the objects.
    std::vector<std::string> paths;
    for (const auto& receipt : prepared->integrity)
        paths.push_back(receipt.path);
    const auto index_at =
        std::find(paths.begin(), paths.end(), (h.cache() / "assets/indexes/legacy.json").string());
    // The lines below step on from this iterator, so the test must stop here if the index is not
    // in the list.
    ASSERT_NE(index_at, paths.end());
    // The three entries right after the index are the unpacked files. They are sorted before the
    // comparison, so their order among themselves is left open.
    std::vector<std::string> unpacked(index_at + 1, index_at + 4);
    std::sort(unpacked.begin(), unpacked.end());
    EXPECT_EQ(unpacked, (std::vector<std::string>{(natives / "libjinput-linux64.so").string(),
                                                  (natives / "liblwjgl64.so").string(),
                                                  (natives / "libopenal64.so").string()}));
    // Up to the index come index_at - begin entries; add the index and three natives, which makes
    // 4, and the two asset objects.
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(index_at - paths.begin()) + 4 + 2);

    // A virtual index also lays the assets out under their names, since a game of this age does
    // not look them up by digest.
    for (const auto& [name, body] : publisher.legacy_assets.by_name)
        EXPECT_EQ(read_file(h.cache() / "assets/virtual/legacy" / name), body) << name;

    // A second run asks the network for nothing, the unchecked library included.
    const int requests = h.mirror.log.total();
    // Repair goes past the saved receipt, so the run works through the whole build again, with the
    // cached files as its source.
    auto again = h.prepare(h.instance("1.8.9"), /*repair=*/true);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(h.mirror.log.total(), requests + 1);  // the manifest only
    EXPECT_EQ(*again, *prepared);
}

TEST_F(PrepareVersion, OldIndexMapsAssetsIntoTheInstanceResources) {
    auto prepared = h.prepare(h.instance("1.5.2"));
    ASSERT_TRUE(prepared) << prepared.error().code << ": " << prepared.error().message;
    // The copy belongs to the instance, not to the shared cache where virtual assets go.
    EXPECT_EQ(read_file(h.instance_folder() / "resources/sound/random/click.ogg"), pattern_bytes(800, 31));
    // The version has no libraries, which leaves the client jar alone on the class path.
    EXPECT_EQ(prepared->classpath, (std::vector<std::string>{(h.cache() / "versions/1.5.2.jar").string()}));
}

TEST_F(PrepareVersion, FabricAndQuiltProfilesAreMergedOntoTheGameVersion) {
    // The profiles must be on the mirror before the first preparation asks for them; their jars
    // join those of the publisher for the comparisons below.
    publish_loader_profiles(h.mirror, publisher.jars);
    struct Case {
        std::string loader;
        std::string version;
        std::string main_class;
        std::vector<std::string> loader_jars;
        // A loader jar that the profile lists without a digest; the end of the loop looks for its
        // side file.
        std::string unchecked;
    };
    const std::vector<Case> cases = {
        {"fabric",
         "0.15.0",
         "net.fabricmc.loader.impl.launch.knot.KnotClient",
         {"org/ow2/asm/asm/9.6/asm-9.6.jar", "net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar",
          "net/fabricmc/fabric-loader/0.15.0/fabric-loader-0.15.0.jar"},
         "net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar"},
        {"quilt",
         "0.23.0",
         "org.quiltmc.loader.impl.launch.knot.KnotClient",
         {"org/quiltmc/quilt-loader/0.23.0/quilt-loader-0.23.0.jar",
          "net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar"},
         "org/quiltmc/quilt-loader/0.23.0/quilt-loader-0.23.0.jar"},
    };
    for (const Case& c : cases) {
        // Both cases use the same instance folder. With repair, Quilt is built without reading the
        // receipt that Fabric left there.
        auto prepared = h.prepare(h.instance("1.20.1", c.loader, c.version), /*repair=*/true);
        ASSERT_TRUE(prepared) << c.loader << ": " << prepared.error().code << ": "
                              << prepared.error().message;
        EXPECT_EQ(prepared->metadata["mainClass"], c.main_class) << c.loader;
        EXPECT_EQ(prepared->metadata["id"], prepared->metadata["id"].get<std::string>()) << c.loader;
        // The game's libraries first, then the loader's, then the client jar.
        const auto& classpath = prepared->classpath;
        // Four libraries of the game are allowed on Linux; with the client jar that makes 4 + 3 +
        // 1 = 8 for Fabric and 4 + 2 + 1 = 7 for Quilt.
        ASSERT_EQ(classpath.size(), 4 + c.loader_jars.size() + 1) << c.loader;
        EXPECT_EQ(classpath.front(), library("com/mojang/logging/1.1.1/logging-1.1.1.jar").string());
        for (std::size_t i = 0; i < c.loader_jars.size(); ++i) {
            // Position 4 is the first one after the game's libraries, and the loader's jars follow
            // in the order of the profile.
            EXPECT_EQ(classpath[4 + i], library(c.loader_jars[i]).string()) << c.loader;
            EXPECT_EQ(read_file(library(c.loader_jars[i])), publisher.jars.at(c.loader_jars[i])) << c.loader;
        }
        EXPECT_EQ(classpath.back(), (h.cache() / "versions/1.20.1.jar").string());
        // The jvm arguments of both are kept.
        EXPECT_EQ(prepared->metadata["arguments"]["jvm"].back(),
                  c.loader == "fabric" ? json("-DFabricMcEmu= net.minecraft.client.main.Main ")
                                       : json("${classpath}"));
        EXPECT_EQ(read_file(checksum_side_path(library(c.unchecked))),
                  sha256_hex(publisher.jars.at(c.unchecked)))
            << c.loader;
    }
}

TEST_F(PrepareVersion, RefusalsEndTheCallBeforeAnyLibrary) {
    publish_loader_profiles(h.mirror, publisher.jars);
    struct Case {
        pellix::core::Instance instance;
        std::string code;
        std::string message;
    };
    // The capital letter in "Fabric" makes the loader unknown. Version 0.14.0 does have a profile
    // on the mirror, but one that inherits from 1.19.4.
    const std::vector<Case> cases = {
        {h.instance("9.9"), "minecraft_version", "Minecraft version not found"},
        {h.instance("1.20.1", "Fabric", "0.15.0"), "loader_unsupported", "Unknown mod loader"},
        {h.instance("1.20.1", "fabric"), "loader", "Missing loader version"},
        {h.instance("1.20.1", "quilt"), "loader", "Missing loader version"},
        {h.instance("1.20.1", "fabric", "0.14.0"), "loader",
         "Loader profile targets a different Minecraft version"},
    };
    for (const Case& c : cases) {
        auto prepared = h.prepare(c.instance);
        ASSERT_FALSE(prepared) << c.instance.minecraft << " " << c.instance.loader;
        EXPECT_EQ(prepared.error().code, c.code) << c.message;
        EXPECT_EQ(prepared.error().message, c.message);
    }
    // Checked once after the whole loop: none of the refused calls may have created the folder or
    // a receipt.
    EXPECT_FALSE(fs::exists(h.cache() / "libraries"));
    EXPECT_FALSE(fs::exists(h.instance_folder() / "runtime.json"));
}

TEST_F(PrepareVersion, AnUnreadableReceiptIsAnErrorAndStays) {
    fs::create_directories(h.instance_folder());
    // The temporary stream is closed at the end of the statement, so the cut-off text is on disk
    // before the preparation reads it.
    std::ofstream(h.instance_folder() / "runtime.json") << "{\"platform\": ";
    auto prepared = h.prepare(h.instance("1.20.1"));
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().code, "metadata");
    // The broken file is left as it was; it takes a repair to replace it.
    EXPECT_EQ(read_file(h.instance_folder() / "runtime.json"), "{\"platform\": ");
    // The receipt is read before the first request, so the error comes without any network
    // traffic.
    EXPECT_EQ(h.mirror.log.total(), 0);

    // Repair does not read it and replaces it.
    auto repaired = h.prepare(h.instance("1.20.1"), /*repair=*/true);
    ASSERT_TRUE(repaired) << repaired.error().message;
    EXPECT_EQ(read_file(h.instance_folder() / "runtime.json"), *print_prepared(*repaired));
}

TEST_F(PrepareVersion, ADamagedLibraryOrMissingNativesIsRebuiltAndRepaired) {
    auto first = h.prepare(h.instance("1.8.9"));
    ASSERT_TRUE(first) << first.error().message;
    const std::string netty_path = "com/mojang/netty/1.8.8/netty-1.8.8.jar";
    const fs::path netty = library(netty_path);

    // Same size, other bytes: only the hash can tell.
    std::string damaged = publisher.jars.at(netty_path);
    // XOR with a value other than zero always changes the byte, and the length stays the same.
    damaged[10] ^= 0x5a;
    std::ofstream(netty, std::ios::binary | std::ios::trunc) << damaged;
    // Counts this one path, because the rebuild also makes other requests, such as the one for the
    // manifest.
    const int netty_requests = h.mirror.log.count("/" + netty_path);
    auto rebuilt = h.prepare(h.instance("1.8.9"));
    ASSERT_TRUE(rebuilt) << rebuilt.error().message;
    EXPECT_EQ(read_file(netty), publisher.jars.at(netty_path));
    EXPECT_EQ(h.mirror.log.count("/" + netty_path), netty_requests + 1);
    // The jar has its old bytes again, so the new receipt must equal the first in every field.
    EXPECT_EQ(*rebuilt, *first);

    // A deleted natives folder is unpacked again without any library download.
    fs::remove_all(h.instance_folder() / "natives");
    // The native archives are still in the cache, so unpacking them again needs no download and
    // the total may grow by one request.
    const int requests = h.mirror.log.total();
    auto restored = h.prepare(h.instance("1.8.9"));
    ASSERT_TRUE(restored) << restored.error().message;
    EXPECT_EQ(read_file(h.instance_folder() / "natives/liblwjgl64.so"), pattern_bytes(600, 22));
    EXPECT_EQ(h.mirror.log.total(), requests + 1);  // the manifest only
    EXPECT_EQ(*restored, *first);
}

TEST_F(PrepareVersion, CancelBeforeTheStartMakesNoRequest) {
    h.cancel.set();
    auto before = h.prepare(h.instance("1.20.1"));
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().code, "cancelled");
    // The total covers the manifest too, which shows that the flag is looked at before the first
    // request.
    EXPECT_EQ(h.mirror.log.total(), 0);
}

TEST_F(PrepareVersion, CancelAbandonsAHangingManifestRequest) {
    // The server holds the manifest for 1.5 seconds, so the preparation is still waiting when the
    // flag is set after 100 ms.
    h.mirror.hook("/mc/game/version_manifest_v2.json", [] { std::this_thread::sleep_for(1500ms); });
    std::thread canceller([this] {
        std::this_thread::sleep_for(100ms);
        h.cancel.set();
    });
    const auto start = std::chrono::steady_clock::now();
    auto prepared = h.prepare(h.instance("1.20.1"));
    const auto took = std::chrono::steady_clock::now() - start;
    // Joined before the assertions, since a failing ASSERT would return and destroy a thread that
    // is still joinable.
    canceller.join();
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().code, "cancelled");
    // Waiting for the answer would take at least 1.5 s and the cancel comes after 0.1 s, so a
    // limit of 1 s tells the two apart with room for a slow machine.
    EXPECT_LT(took, 1s);
    EXPECT_FALSE(fs::exists(h.instance_folder() / "runtime.json"));
}

TEST_F(PrepareVersion, CancelDuringTheAssetsLeavesNoReceiptAndTheNextRunFinishes) {
    // The body of cave1.ogg from the modern version, built again from size and seed to get the
    // path it is served at.
    const std::string hash = sha1_hex(pattern_bytes(2500, 12));
    const std::string path = "/" + hash.substr(0, 2) + "/" + hash;
    // The mirror runs the hook before it answers, so the flag is set while this asset is still on
    // its way and the batch cannot have finished.
    h.mirror.hook(path, [this] { h.cancel.set(); });
    auto prepared = h.prepare(h.instance("1.20.1"));
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().code, "cancelled");
    EXPECT_FALSE(fs::exists(h.instance_folder() / "runtime.json"));
    // What was fetched stays in the cache.
    EXPECT_TRUE(fs::exists(h.cache() / "versions/1.20.1.jar"));

    // Replaces the hook with one that does nothing; the old one would cancel the next run at the
    // same asset.
    h.mirror.hook(path, [] {});
    // Noted after the cancelled run, so the comparison at the end shows that the client jar was
    // taken from the cache.
    const int client_requests =
        h.mirror.log.count("/v1/objects/" + sha1_hex(publisher.modern_client) + "/client.jar");
    // The harness puts a new cancel flag in place after each preparation, so this run starts
    // without the earlier cancel.
    auto finished = h.prepare(h.instance("1.20.1"));
    ASSERT_TRUE(finished) << finished.error().message;
    EXPECT_EQ(h.mirror.log.count("/v1/objects/" + sha1_hex(publisher.modern_client) + "/client.jar"),
              client_requests);
}

}  // namespace

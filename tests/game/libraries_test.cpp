/*
 * Feeds literal version documents to `resolve_libraries` and `logging_argument` and checks the
 * plan that comes back: jars for the class path, natives to unpack, and files to download with
 * their URL, size and checksum. The operating system is passed in as a facts fixture, so the
 * outcome for Linux, Windows and macOS can be checked on one machine. A temporary directory stands
 * in for the cache root, and expected paths are built from it. No server runs here: a download is
 * judged by its entry in the plan. The plan is an output argument, and each resolution is given a
 * fresh one.
 */
#include "game/libraries.h"

#include <gtest/gtest.h>

#include <array>

#include "support/os_facts_fixtures.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using namespace pellix::game;
using pellix::testing::TempDir;

// Left at its defaults. Libraries that name no repository of their own are expected to get a
// libraries.minecraft.net URL from it, so changing that default breaks the tests below.
const GameEndpoints kEndpoints;

// A 1.20-style document: plain artifacts, per-system natives as separate libraries with rules, a
// library shared with the loader profile below, and a logging configuration.
const char* kModern = R"({
  "id": "1.20.1",
  "libraries": [
    {"name": "com.mojang:logging:1.1.1",
     "downloads": {"artifact": {"path": "com/mojang/logging/1.1.1/logging-1.1.1.jar",
       "sha1": "832b8e6674a9b70d6e4fc5d6d2e2ffd13e4b6b28", "size": 15343,
       "url": "https://libraries.minecraft.net/com/mojang/logging/1.1.1/logging-1.1.1.jar"}}},
    {"name": "org.ow2.asm:asm:9.6",
     "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.6/asm-9.6.jar",
       "sha1": "aa205cf0a06dbd8e04ece91c0b37c3f5d567546a", "size": 123,
       "url": "https://libraries.minecraft.net/org/ow2/asm/asm/9.6/asm-9.6.jar"}}},
    {"name": "org.lwjgl:lwjgl:3.3.1:natives-linux",
     "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
       "sha1": "1de885aba434f934201b99f2f1afb142036ac189", "size": 110704,
       "url": "https://libraries.minecraft.net/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"}},
     "rules": [{"action": "allow", "os": {"name": "linux"}}]},
    {"name": "org.lwjgl:lwjgl:3.3.1:natives-windows",
     "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar",
       "sha1": "aa205cf0a06dbd8e04ece91c0b37c3f5d567546b", "size": 1,
       "url": "https://libraries.minecraft.net/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar"}},
     "rules": [{"action": "allow", "os": {"name": "windows"}}]},
    {"name": "org.lwjgl:lwjgl:3.3.1:natives-macos-arm64",
     "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-macos-arm64.jar",
       "sha1": "aa205cf0a06dbd8e04ece91c0b37c3f5d567546c", "size": 1,
       "url": "https://libraries.minecraft.net/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-macos-arm64.jar"}},
     "rules": [{"action": "allow", "os": {"name": "osx", "arch": "arm64"}}]}
  ],
  "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}",
    "file": {"id": "client-1.12.xml", "sha1": "bd65e7d2e3c237be76cfbef4c2405033d7f91521", "size": 888,
             "url": "https://piston-data.mojang.com/v1/objects/bd65e7d2e3c237be76cfbef4c2405033d7f91521/client-1.12.xml"},
    "type": "log4j2-xml"}}
})";

// A 1.8.9-style document: natives by classifier with "${arch}", `extract` exclusions, and a library
// whose rules keep it away from macOS.
const char* kLegacy = R"({
  "id": "1.8.9",
  "minecraftArguments": "--username ${auth_player_name} --version ${version_name}",
  "libraries": [
    {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209",
     "natives": {"linux": "natives-linux", "osx": "natives-osx", "windows": "natives-windows-${arch}"},
     "extract": {"exclude": ["META-INF/", 7]},
     "downloads": {"classifiers": {
       "natives-linux": {"path": "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar",
         "sha1": "931074f46c795d2f7b30ed6395df5715cfd7675b", "size": 578680,
         "url": "https://libraries.minecraft.net/org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar"},
       "natives-windows-64": {"path": "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/lwjgl-platform-2.9.4-nightly-20150209-natives-windows-64.jar",
         "sha1": "b84d5102b9dbfabfeb5e43c7e2828d98a7fc80e0", "size": 613748,
         "url": "https://libraries.minecraft.net/x-windows-64.jar"}}},
     "rules": [{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}]},
    {"name": "tv.twitch:twitch-platform:6.5",
     "natives": {"linux": "natives-linux"},
     "extract": {"exclude": ["META-INF/"]},
     "downloads": {"artifact": {"path": "tv/twitch/twitch-platform/6.5/twitch-platform-6.5.jar",
         "sha1": "206c4ccaecdbcfd2a1631150c69a97bbc9c20c11", "size": 100, "url": "https://libraries.minecraft.net/t.jar"},
       "classifiers": {"natives-linux": {"path": "tv/twitch/twitch-platform/6.5/twitch-platform-6.5-natives-linux.jar",
         "sha1": "206c4ccaecdbcfd2a1631150c69a97bbc9c20c12", "size": 9, "url": "https://libraries.minecraft.net/tn.jar"}}}},
    {"name": "net.java.jinput:jinput-platform:2.0.5",
     "natives": {"linux": "natives-linux", "windows": "natives-windows"},
     "extract": {"exclude": ["META-INF/"]}},
    {"name": "net.java.jinput:jinput-platform:2.0.5",
     "natives": {"linux": "natives-linux", "windows": "natives-windows"}}
  ]
})";

// A Fabric profile's libraries: Maven names with a repository, one with published sha1 and size.
const char* kFabricLibraries = R"([
  {"name": "org.ow2.asm:asm:9.6", "url": "https://maven.fabricmc.net/",
   "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.6/asm-9.6.jar",
     "sha1": "aa205cf0a06dbd8e04ece91c0b37c3f5d567546a", "size": 123,
     "url": "https://maven.fabricmc.net/org/ow2/asm/asm/9.6/asm-9.6.jar"}}},
  {"name": "net.fabricmc:sponge-mixin:0.13.3+mixin.0.8.5", "url": "https://maven.fabricmc.net/",
   "sha1": "0123456789abcdef0123456789abcdef01234567", "size": 1451},
  {"name": "net.fabricmc:intermediary:1.20.1", "url": "https://maven.fabricmc.net//"},
  {"name": "net.fabricmc:fabric-loader:0.15.11"}
])";

// Strips the temporary directory from a planned path so that an expectation can be a fixed string.
// `std::filesystem::relative` does not need the file to exist, which matters because the planned
// jars are never written.
std::string relative(const TempDir& cache, const std::filesystem::path& path) {
    return std::filesystem::relative(path, cache.path()).string();
}

// `kModern` lists five libraries, but three of them carry a rule for one system each. Every system
// therefore ends up with the two unconditional jars plus its own natives jar.
TEST(ResolveLibraries, ModernLibrariesFollowTheRulesOfEachSystem) {
    TempDir cache;
    const json version = json::parse(kModern);
    struct Case {
        pellix::platform::OsFacts facts;
        std::string_view natives_jar;
    };
    // The facts are bound by reference to elements of the temporary array, which the range-based
    // for keeps alive until the loop ends.
    for (const auto& [facts, natives_jar] :
         std::array<Case, 3>{{{pellix::testing::linux_facts(), "lwjgl-3.3.1-natives-linux.jar"},
                              {pellix::testing::windows_facts(), "lwjgl-3.3.1-natives-windows.jar"},
                              {pellix::testing::macos_facts(), "lwjgl-3.3.1-natives-macos-arm64.jar"}}}) {
        // Declared inside the loop so that entries from one system cannot add to the counts
        // checked for the next.
        LibraryPlan plan;
        ASSERT_TRUE(resolve_libraries(version, cache.path(), plan, facts, kEndpoints).has_value());
        // Asserted before the indexing below, because reading past the end of a short vector would
        // be undefined behaviour. The system's name in the message tells which round of the loop
        // failed.
        ASSERT_EQ(plan.classpath.size(), 3u) << facts.name;
        EXPECT_EQ(plan.classpath[0],
                  (cache / "libraries/com/mojang/logging/1.1.1/logging-1.1.1.jar").string());
        EXPECT_EQ(plan.classpath[1], (cache / "libraries/org/ow2/asm/asm/9.6/asm-9.6.jar").string());
        // A modern natives jar is an ordinary artifact and goes on the class path in document
        // order, here after logging and asm. The macOS round also needs the facts to report arm64,
        // since that rule names an architecture as well as a system.
        EXPECT_EQ(plan.classpath[2], (cache / "libraries/org/lwjgl/lwjgl/3.3.1" / natives_jar).string());
        // Stays empty because this list is filled from a library's `natives` object, and the
        // modern document has none. The word "natives" in a Maven name does not count.
        EXPECT_TRUE(plan.natives.empty());
        // Three libraries and the logging configuration, which is not on the class path.
        ASSERT_EQ(plan.downloads.size(), 4u);
        // The file name is the `id` of the logging file, not the last part of its URL, and the
        // configuration follows the libraries in the download list.
        EXPECT_EQ(plan.downloads[3].target, cache / "logging/client-1.12.xml");
        EXPECT_EQ(plan.downloads[3].checksum->hex, "bd65e7d2e3c237be76cfbef4c2405033d7f91521");
        // Size and SHA-1 are carried over from the artifact entry, so a later download can be
        // checked against them.
        EXPECT_EQ(plan.downloads[0].size, 15343u);
        EXPECT_EQ(plan.downloads[0].checksum->algorithm, "sha1");
    }
}

// Covers the older layout, in which one library entry names a classifier per system. The Linux
// value `natives-linux` is looked up under `downloads.classifiers`, and the jar found there goes
// to the natives list instead of the class path.
TEST(ResolveLibraries, LegacyNativesUseTheClassifierOfTheSystemWithExclusions) {
    TempDir cache;
    const json version = json::parse(kLegacy);
    LibraryPlan plan;
    // lwjgl-platform passes on Linux because its first rule allows every system and the second, a
    // disallow, applies to osx only.
    ASSERT_TRUE(resolve_libraries(version, cache.path(), plan, pellix::testing::linux_facts(), kEndpoints)
                    .has_value());
    // Only twitch-platform has a class-path jar; lwjgl-platform and jinput have natives only.
    ASSERT_EQ(plan.classpath.size(), 1u);
    EXPECT_EQ(plan.classpath[0],
              (cache / "libraries/tv/twitch/twitch-platform/6.5/twitch-platform-6.5.jar").string());
    // One entry each for lwjgl-platform and twitch-platform, and two for jinput-platform, which
    // the document lists twice.
    ASSERT_EQ(plan.natives.size(), 4u);
    EXPECT_EQ(relative(cache, plan.natives[0].path),
              "libraries/org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/"
              "lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar");
    // The document's exclude list is `["META-INF/", 7]`. The number is dropped without failing the
    // resolution, and the string is kept.
    EXPECT_EQ(plan.natives[0].exclude, std::vector<std::string>{"META-INF/"});
    // twitch-platform has both an artifact and a Linux classifier, so the same library adds one
    // jar to the class path and another to the natives.
    EXPECT_EQ(relative(cache, plan.natives[1].path),
              "libraries/tv/twitch/twitch-platform/6.5/twitch-platform-6.5-natives-linux.jar");
    // The old style without downloads: the Maven name with the classifier, from the game's repository,
    // listed twice for unpacking and downloaded once.
    EXPECT_EQ(relative(cache, plan.natives[2].path),
              "libraries/net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-linux.jar");
    EXPECT_EQ(plan.natives[3].path, plan.natives[2].path);
    // Exclusions belong to the listing, not to the jar: the second jinput-platform entry has no
    // `extract`, so it does not take over the exclusions of the first although both point to the
    // same file.
    EXPECT_TRUE(plan.natives[3].exclude.empty());
    // The four are the lwjgl-platform natives, the twitch-platform jar, its natives, and the
    // jinput-platform natives once. The legacy document has no `logging`, so nothing follows them.
    ASSERT_EQ(plan.downloads.size(), 4u);
    // Built from the Maven name: the dots of the group `net.java.jinput` become slashes, then come
    // artifact and version as directories, and the file is named artifact-version-classifier.jar.
    EXPECT_EQ(plan.downloads[3].url,
              "https://libraries.minecraft.net/net/java/jinput/jinput-platform/2.0.5/"
              "jinput-platform-2.0.5-natives-linux.jar");
    // The entry publishes neither size nor SHA-1, and an absent value must stay absent instead of
    // turning into zero or an empty checksum.
    EXPECT_FALSE(plan.downloads[3].size.has_value());
    EXPECT_FALSE(plan.downloads[3].checksum.has_value());
}

// The Windows classifier is written `natives-windows-${arch}`. With the Windows facts the token
// becomes `64`, which gives the key `natives-windows-64` that the document's classifiers contain.
TEST(ResolveLibraries, WindowsArchitectureTokenBecomesItsWord) {
    TempDir cache;
    LibraryPlan plan;
    ASSERT_TRUE(resolve_libraries(json::parse(kLegacy), cache.path(), plan, pellix::testing::windows_facts(),
                                  kEndpoints)
                    .has_value());
    // Guards the access to the first element; an empty list would make it undefined behaviour.
    ASSERT_FALSE(plan.natives.empty());
    // The name comes from the classifier's `path`. Its URL ends in `x-windows-64.jar`, so a target
    // derived from the URL would fail here.
    EXPECT_EQ(plan.natives[0].path.filename(),
              "lwjgl-platform-2.9.4-nightly-20150209-natives-windows-64.jar");
    // On macOS lwjgl-platform's rules deny it, natives included.
    LibraryPlan mac;
    // Success also shows that rules are applied before natives are looked up. The library maps osx
    // to `natives-osx`, for which there is no classifier download, and that lookup would end in
    // the error "Native classifier download missing". The other entries have no osx key and are
    // passed over.
    ASSERT_TRUE(
        resolve_libraries(json::parse(kLegacy), cache.path(), mac, pellix::testing::macos_facts(), kEndpoints)
            .has_value());
    for (const auto& native : mac.natives)
        EXPECT_EQ(native.path.string().find("lwjgl-platform"), std::string::npos);
}

// Appends a loader profile's libraries to the game's, as a merged profile would have them, and
// checks both the removal of duplicates and where each URL and checksum comes from.
TEST(ResolveLibraries, MergedProfileKeepsFirstOccurrenceAndUsesEachRepository) {
    TempDir cache;
    json version = json::parse(kModern);
    for (const json& library : json::parse(kFabricLibraries))
        version["libraries"].push_back(library);
    // A `.sha256` file in the cache, beside the place where the jar will go and with the `.jar`
    // ending replaced. The fabric-loader entry publishes no hash, so this file is the source of
    // the checksum expected below. It must be written before the resolution that reads it.
    cache.write("libraries/net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.sha256",
                std::string(64, 'c') + "\n");
    LibraryPlan plan;
    ASSERT_TRUE(resolve_libraries(version, cache.path(), plan, pellix::testing::linux_facts(), kEndpoints)
                    .has_value());
    // Three game jars for Linux plus three of the four Fabric entries; the fourth, asm 9.6,
    // resolves to a path that is already listed.
    ASSERT_EQ(plan.classpath.size(), 6u);
    // The game's asm keeps its place at index 1. The later duplicate neither moves it nor replaces
    // it.
    EXPECT_EQ(plan.classpath[1], (cache / "libraries/org/ow2/asm/asm/9.6/asm-9.6.jar").string());
    EXPECT_EQ(std::count(plan.classpath.begin(), plan.classpath.end(), plan.classpath[1]), 1);
    ASSERT_EQ(plan.downloads.size(), 7u);  // 3 game libraries, 3 loader libraries, then logging
    EXPECT_EQ(plan.downloads[6].target, cache / "logging/client-1.12.xml");
    // Index 3 is the first Fabric entry that survives, since the duplicate asm before it adds no
    // download.
    const DownloadArtifact& mixin = plan.downloads[3];
    // The repository URL of the library followed by the Maven path. The plus sign in the version
    // appears unescaped in both the directory and the file name.
    EXPECT_EQ(mixin.url,
              "https://maven.fabricmc.net/net/fabricmc/sponge-mixin/0.13.3+mixin.0.8.5/"
              "sponge-mixin-0.13.3+mixin.0.8.5.jar");
    ASSERT_TRUE(mixin.checksum.has_value());
    // For a library without `downloads`, the hash and size come from the fields that stand
    // directly beside its name.
    EXPECT_EQ(mixin.checksum->hex, "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(mixin.size, 1451u);
    // The repository is written with two trailing slashes in the profile, and the result must
    // still have exactly one before the path.
    EXPECT_EQ(plan.downloads[4].url,
              "https://maven.fabricmc.net/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar");
    const DownloadArtifact& loader = plan.downloads[5];
    // This entry has no `url`, so the game's repository is used, even though its neighbours in the
    // same profile come from Fabric's.
    EXPECT_EQ(loader.url,
              "https://libraries.minecraft.net/net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar");
    ASSERT_TRUE(loader.checksum.has_value());
    EXPECT_EQ(loader.checksum->algorithm, "sha256");
    EXPECT_EQ(loader.checksum->hex, std::string(64, 'c') + "\n");  // as read, not trimmed
}

// A resolution reports its first problem as an error with a code and a message. Callers can tell
// malformed metadata, a bad Maven name and an unsafe path apart by the code.
TEST(ResolveLibraries, RefusesBadMetadataBeforeAnyDownload) {
    TempDir cache;
    struct Case {
        const char* version;
        std::string_view code;
        // Left empty where only the code matters; the loop then skips the comparison of the
        // message.
        std::string_view message;
    };
    // The array size is deduced, so a case can be added without changing a count. Neighbouring
    // cases differ in small ways: an empty classifier object lacks a path, an empty `classifiers`
    // lacks the download, and no `downloads` at all falls back to the Maven name, which is missing
    // too. The unsafe paths include `a/../../b.jar`, which starts inside the directory but
    // normalizes to `../b.jar`. That entry has no URL either, yet the path is what gets reported.
    const std::array cases{
        Case{R"({"id":"x"})", "metadata", "Minecraft libraries missing"},
        Case{R"({"libraries":{}})", "metadata", "Minecraft libraries missing"},
        Case{R"({"libraries":[{"downloads":{"artifact":{"url":"https://a.example.org/a"}}}]})", "metadata",
             "Library path missing"},
        Case{R"({"libraries":[{"downloads":{"artifact":"a.jar"}}]})", "metadata", "Library path missing"},
        Case{
            R"({"libraries":[{"natives":{"linux":"natives-linux"},"downloads":{"classifiers":{"natives-linux":{}}}}]})",
            "metadata", "Native path missing"},
        Case{R"({"libraries":[{"natives":{"linux":"natives-linux"},"downloads":{"classifiers":{}}}]})",
             "metadata", "Native classifier download missing"},
        Case{R"({"libraries":[{"natives":{"linux":"natives-linux"}}]})", "metadata",
             "Native library name missing"},
        Case{R"({"libraries":[],"logging":{"client":{"file":{"url":"https://a.example.org/x"}}}})",
             "metadata", "Log configuration ID missing"},
        Case{R"({"libraries":[{"name":"org.example:only-two"}]})", "library", "Invalid Maven coordinate"},
        Case{R"({"libraries":[{"name":"a:b:1","url":"not a url"}]})", "metadata", "Invalid publisher URL"},
        Case{
            R"({"libraries":[{"downloads":{"artifact":{"path":"../../escape.jar","url":"https://a.example.org/a"}}}]})",
            "unsafe_path", ""},
        Case{
            R"({"libraries":[{"downloads":{"artifact":{"path":"/etc/passwd","url":"https://a.example.org/a"}}}]})",
            "unsafe_path", ""},
        Case{
            R"({"libraries":[{"natives":{"linux":"x"},"downloads":{"classifiers":{"x":{"path":"a/../../b.jar"}}}}]})",
            "unsafe_path", ""},
        Case{
            R"({"libraries":[],"logging":{"client":{"file":{"id":"../client.xml","url":"https://a.example.org/x"}}}})",
            "unsafe_path", ""},
        Case{R"({"libraries":[{"downloads":{"artifact":{"path":"a.jar"}}}]})", "metadata",
             "Invalid publisher URL"},
    };
    for (const Case& c : cases) {
        LibraryPlan plan;
        auto resolved = resolve_libraries(json::parse(c.version), cache.path(), plan,
                                          pellix::testing::linux_facts(), kEndpoints);
        // Asserted because `error()` may not be read from a successful result. The document text
        // in the message identifies the case.
        ASSERT_FALSE(resolved.has_value()) << c.version;
        EXPECT_EQ(resolved.error().code, c.code) << c.version;
        if (!c.message.empty()) {
            EXPECT_EQ(resolved.error().message, c.message) << c.version;
        }
    }
    // A `natives` without this system's key and a library denied by its rules are no errors.
    LibraryPlan plan;
    // The first library offers natives for Windows only. The second is allowed on osx only, so on
    // Linux it is skipped before its missing name or download can matter.
    EXPECT_TRUE(resolve_libraries(json::parse(R"({"libraries":[{"natives":{"windows":"x"}},
        {"rules":[{"action":"allow","os":{"name":"osx"}}],"natives":{"linux":"x"}}]})"),
                                  cache.path(), plan, pellix::testing::linux_facts(), kEndpoints)
                    .has_value());
    // Neither library is planned, and a document without `logging` adds no configuration file.
    EXPECT_TRUE(plan.downloads.empty());
}

// The argument must name the same file that `resolve_libraries` plans as the download target for
// the logging configuration, otherwise the game would be pointed at a file that is not there.
TEST(LoggingArgument, FillsInTheConfigurationPath) {
    TempDir cache;
    auto argument = logging_argument(json::parse(kModern), cache.path());
    ASSERT_TRUE(argument.has_value());
    // Only the `${path}` token is replaced, with the full path below the cache; the text before it
    // is kept.
    EXPECT_EQ(*argument, "-Dlog4j.configurationFile=" + (cache / "logging/client-1.12.xml").string());
    // The result has two layers: the outer one tells whether the metadata was usable, the inner
    // one whether there is an argument. The legacy document has no logging section, which is a
    // success with nothing inside.
    auto none = logging_argument(json::parse(kLegacy), cache.path());
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

}  // namespace

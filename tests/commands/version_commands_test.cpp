/*
 * Checks the version, loader and Java commands through the dispatcher, and the manifest filter
 * directly. Settings and the game service are changed between calls, so an earlier call can leave
 * behind what a later one answers from. Two Java tests need a runtime at a fixed path and skip
 * when it is absent; dialog counts show when consent was asked for.
 */
#include <array>
#include <filesystem>
#include <fstream>

#include "commands/version_commands.h"
#include "core/backend.h"
#include "dispatch_fixture.h"

namespace {

using nlohmann::json;
using pellix::testing::CommandTest;
namespace commands = pellix::commands;
namespace core = pellix::core;

constexpr const char* kSystemJava = "/usr/lib/jvm/java-17-openjdk-amd64/bin/java";

// Reduces a version list to its ids, keeping the order. An object without an id becomes an empty
// string and a non-object passes through as it is, so odd entries still show up in a mismatch.
json ids(const json& versions) {
    json out = json::array();
    for (const auto& v : versions)
        out.push_back(v.is_object() ? json(v.value("id", "")) : v);
    return out;
}

TEST_F(CommandTest, MinecraftVersionsKeepsReleasesUnlessSnapshotsAreOn) {
    const auto releases = call("minecraft_versions");
    ASSERT_TRUE(releases.ok) << releases.text;
    EXPECT_EQ(ids(releases.json()), json({"1.21.1", "1.20.1"}));
    // Entries compare as whole objects, so filtering must leave their fields alone. The first
    // answer is manifest entry 1, not entry 0.
    EXPECT_EQ(releases.json()[0], game.manifest["versions"][1]);

    backend->state.lock()->settings.snapshots = true;
    const auto all = call("minecraft_versions");
    EXPECT_EQ(all.json(), game.manifest["versions"]);
}

TEST_F(CommandTest, MinecraftVersionsAnswersFromTheStoredManifestWhenTheServiceFails) {
    // This call fills the cache file. Without it, the failing service below would leave nothing to
    // answer from.
    ASSERT_TRUE(call("minecraft_versions").ok);
    EXPECT_TRUE(std::filesystem::is_regular_file(backend->data_dir / "cache" / "manifest.json"));
    game.manifest_down = true;
    const auto cached = call("minecraft_versions");
    ASSERT_TRUE(cached.ok) << cached.text;
    EXPECT_EQ(ids(cached.json()), json({"1.21.1", "1.20.1"}));
}

TEST(FilterManifestVersions, RefusesAManifestWithoutAVersionArrayAndKeepsOddEntriesForSnapshots) {
    // The list is refused when versions is an object, when the key is absent and when the top
    // level is itself an array.
    for (const json& manifest :
         {json::parse(R"({"versions":{"id":"1.21"}})"), json::parse(R"({"latest":{}})"), json::array()}) {
        auto filtered = commands::filter_manifest_versions(manifest, true);
        ASSERT_FALSE(filtered) << manifest.dump();
        EXPECT_EQ(filtered.error().code, "metadata");
        EXPECT_EQ(filtered.error().message, "Version list missing");
    }
    // Only an object whose type is exactly "release" counts as one: of these five entries, the
    // number, the capitalised type, the missing type and the bare string are dropped, which leaves
    // "a". With snapshots on, all five pass untouched.
    const json odd = json::parse(R"({"versions":[7,{"id":"a","type":"release"},{"id":"b","type":"Release"},
        {"id":"c"},"release"]})");
    EXPECT_EQ(commands::filter_manifest_versions(odd, true).value(), odd["versions"]);
    EXPECT_EQ(commands::filter_manifest_versions(odd, false).value(),
              json::parse(R"([{"id":"a","type":"release"}])"));
}

TEST_F(CommandTest, LoaderVersionsPassesTheCatalogueThrough) {
    const auto fabric = call("loader_versions", {{"minecraft", "1.21.1"}, {"loader", "fabric"}});
    ASSERT_TRUE(fabric.ok) << fabric.text;
    EXPECT_EQ(fabric.json(),
              json::parse(R"([{"loader":{"version":"0.16.5"}},{"loader":{"version":"0.15.11"}}])"));
    // No builds for a known loader is an empty success; an unsupported loader or a malformed game
    // version is an error.
    EXPECT_EQ(call("loader_versions", {{"minecraft", "1.7.10"}, {"loader", "quilt"}}).json(), json::array());
    EXPECT_EQ(code_of(call("loader_versions", {{"minecraft", "1.21.1"}, {"loader", "vanilla"}})),
              "loader_unsupported");
    EXPECT_EQ(code_of(call("loader_versions", {{"minecraft", "1.21 1"}, {"loader", "fabric"}})),
              "loader_incompatible");
}

TEST_F(CommandTest, DetectJavaListsTheMachinesRuntimes) {
    if (!std::filesystem::exists(kSystemJava)) GTEST_SKIP() << "no Java 17 at " << kSystemJava;
    const auto answer = call("detect_java");
    ASSERT_TRUE(answer.ok) << answer.text;
    const json list = answer.json();
    ASSERT_TRUE(list.is_array());
    bool found = false;
    for (const json& java : list) {
        EXPECT_EQ(java.size(), 6u) << java.dump();
        if (java.value("major", 0) == 17) found = true;
        // The default is true so that an entry lacking the field fails too.
        EXPECT_FALSE(java.value("managed", true));
    }
    EXPECT_TRUE(found) << list.dump();
}

TEST_F(CommandTest, TestJavaRefusesBadPathsBeforeAnyDialog) {
    const auto plain = backend->data_dir / "plain.txt";
    // The stream is a temporary, so the file is written and closed before the path is used.
    std::ofstream(plain) << "not java";
    for (const std::string& path : {std::string("bin/java"), std::string(""), plain.string()}) {
        const auto answer = call("test_java", {{"path", path}});
        EXPECT_EQ(code_of(answer), "java_path") << path << " " << answer.text;
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(CommandTest, TestJavaAsksOnceThenProbes) {
    if (!std::filesystem::exists(kSystemJava)) GTEST_SKIP() << "no Java 17 at " << kSystemJava;
    dialogs.answer(false);
    const auto refused = call("test_java", {{"path", kSystemJava}});
    EXPECT_EQ(code_of(refused), "java_consent");
    EXPECT_EQ(message_of(refused), "Custom Java execution was not approved");
    // A refusal must store no trust, or the next call would run without asking.
    EXPECT_TRUE(backend->state.lock()->trusted_java.empty());

    dialogs.answer(true);
    const auto approved = call("test_java", {{"path", kSystemJava}});
    ASSERT_TRUE(approved.ok) << approved.text;
    EXPECT_EQ(approved.json().value("major", 0), 17);
    // The count is cumulative: one dialog for the refusal and one for the approval. The repeat
    // call below must leave it at 2.
    EXPECT_EQ(dialogs.shown.size(), 2u);

    // Approved and unchanged: no dialog.
    ASSERT_TRUE(call("test_java", {{"path", kSystemJava}}).ok);
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

}  // namespace

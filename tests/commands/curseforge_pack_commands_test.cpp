// CurseForge packs through the command layer: installed from the loopback API and CDN, damaged and
// prepared again.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "content/state.h"
#include "core/tasks.h"
#include "curseforge_pack_fixture.h"

namespace {

using namespace pellix::testing::curseforge_packs;
namespace content = pellix::content;

// Replaces the whole content. The stream closes at the end of the statement, so a command that
// follows sees the new bytes.
void write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Whether the file holds exactly `bytes`, without printing binary contents on a mismatch.
::testing::AssertionResult holds(const fs::path& path, const std::string& bytes) {
    const std::string found = read(path);
    if (found == bytes) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path.filename() << " holds " << found.size() << " other bytes";
}

TEST_F(CurseForgePackTest, InstallsThePackWithItsReceiptsAndPreparesIt) {
    CurseForgePack pack = adventure_pack();
    // The same file listed twice is one file.
    pack.files.push_back(pack.files[0]);
    // Published after the last change to the pack, so the served archive includes the duplicate.
    // The returned bytes are compared with the cached archive further down.
    const std::string archive = publish(pack);
    const auto answer = install(pack);
    ASSERT_TRUE(answer.ok) << error_text(answer);

    // The folder is named after the provider, the project 1000 and the version 2000, the same text
    // as the instance's id.
    const fs::path folder = instances() / "curseforge-1000-2000";
    const json reply = answer.json();
    EXPECT_EQ(reply["id"], "curseforge-1000-2000");
    EXPECT_EQ(reply["status"], "ready");
    EXPECT_EQ(reply["directory"], folder.string());
    const core::Instance record = core::load_instance(*backend, pack.id()).value();
    EXPECT_EQ(record.name, "Adventure");
    EXPECT_EQ(record.provider, "curseforge");
    EXPECT_EQ(record.project_id, "1000");
    EXPECT_EQ(record.version_id, "2000");
    EXPECT_EQ(record.version_name, "Adventure 1.0.0");
    EXPECT_EQ(record.minecraft, "1.20.1");
    EXPECT_EQ(record.loader, "fabric");
    EXPECT_EQ(record.loader_version, "0.15.0");
    EXPECT_EQ(record.icon, "https://media.forgecdn.net/avatars/pack.png");
    EXPECT_TRUE(catalogued(pack.id()));

    // Each file in the folder of its project's class; the overrides over them.
    EXPECT_TRUE(holds(folder / "mods/alpha.jar", pack.files[0].body));
    EXPECT_TRUE(holds(folder / "mods/beta.jar", pack.files[1].body));
    // gamma.jar is both a listed file and an override. The override is laid on top, so the
    // expected bytes come from the pack's entries and not from its files.
    EXPECT_TRUE(holds(folder / "mods/gamma.jar", pack.entries[2].data));
    EXPECT_TRUE(holds(folder / "resourcepacks/Faithful.zip", pack.files[3].body));
    EXPECT_TRUE(holds(folder / "shaderpacks/Complementary.zip", pack.files[4].body));
    EXPECT_EQ(read(folder / "config/adventure.toml"), "difficulty = \"normal\"\n");
    EXPECT_EQ(read(folder / "options.txt"), "renderDistance:10\n");
    EXPECT_FALSE(fs::exists(folder / "mods/optional.jar"));
    // The optional file is not even looked up, let alone downloaded.
    EXPECT_EQ(requests_for("/v1/mods/105/files/1105"), 0u);
    // alpha.jar is listed twice in the manifest but downloaded once.
    EXPECT_EQ(mirror.log.count(cdn_path(pack.files[0])), 1);
    for (const char* empty : {"saves", "screenshots", "logs"})
        EXPECT_TRUE(fs::is_directory(folder / empty)) << empty;
    EXPECT_FALSE(fs::exists(folder / ".package"));
    EXPECT_TRUE(holds(backend->data_dir / "cache/curseforge-1000-2000.zip", archive));
    // Every request carried the key from the backend's environment.
    for (const auto& seen : api.requests())
        EXPECT_EQ(seen.api_key, std::string(kKey)) << seen.path;

    const json receipts = json::parse(read(folder / "curseforge-files.json"));
    // Five receipts: the repeated alpha.jar counts once and the optional file has none.
    ASSERT_EQ(receipts.size(), 5u);
    // Ids are kept as strings here, and the address is the public one although the bytes came from
    // the loopback mirror.
    EXPECT_EQ(receipts[0], json({{"file", "1100"},
                                 {"hash", pellix::testing::sha512_hex(pack.files[0].body)},
                                 {"icon", "https://media.forgecdn.net/avatars/100.png"},
                                 {"name", "Project 100"},
                                 {"path", "mods/alpha.jar"},
                                 {"project", "100"},
                                 {"sha1", sha1_hex(pack.files[0].body)},
                                 {"size", pack.files[0].body.size()},
                                 {"url", "https://edge.forgecdn.net/files/1100/alpha.jar"}}));
    // The receipt describes the file as it lies, after the overrides.
    EXPECT_EQ(receipts[2]["hash"], pellix::testing::sha512_hex(pack.entries[2].data));
    EXPECT_EQ(receipts[3]["path"], "resourcepacks/Faithful.zip");
    EXPECT_EQ(receipts[4]["path"], "shaderpacks/Complementary.zip");
    // The same list is kept under a second name and has to agree with the first.
    EXPECT_EQ(json::parse(read(folder / "pack-content-files.json")), receipts);
    EXPECT_EQ(json::parse(read(folder / "curseforge-manifest.json")), pack.manifest());

    const content::State state = content::read_content_state(folder).value();
    // Installed pack files enter the content state marked as coming from the pack.
    for (const std::string path : {"mods/alpha.jar", "mods/beta.jar", "resourcepacks/Faithful.zip"}) {
        const auto item = std::ranges::find(state.items, path, &content::Item::path);
        ASSERT_NE(item, state.items.end()) << path;
        EXPECT_EQ(item->source, "pack") << path;
    }
    EXPECT_TRUE(fs::exists(folder / "runtime.json"));
    EXPECT_EQ(events.named("activity-task").back().json().value("status", ""), "completed");
    EXPECT_EQ(events.named("activity-task").back().json().value("title", ""), "Adventure");

    // Installing the same pack file again prepares the instance it made, fetching no content file.
    api.clear();
    ASSERT_TRUE(install(pack).ok);
    EXPECT_EQ(requests_for("/v1/mods/100/files/1100"), 0u);
    EXPECT_EQ(mirror.log.count(cdn_path(pack.files[0])), 1);
}

TEST_F(CurseForgePackTest, InstallsAPackWhoseOverridesHoldManyFiles) {
    // Enough files for the archive to be expanded by several workers at once.
    CurseForgePack pack = adventure_pack();
    for (int i = 0; i < 120; ++i)
        pack.entries.push_back(
            {"overrides/config/set-" + std::to_string(i % 5) + "/option-" + std::to_string(i) + ".toml",
             "value = " + std::to_string(i) + "\n", i % 2 == 0});
    publish(pack);
    const auto answer = install(pack);
    ASSERT_TRUE(answer.ok) << error_text(answer);

    const fs::path folder = instances() / "curseforge-1000-2000";
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(
            read(folder / ("config/set-" + std::to_string(i % 5) + "/option-" + std::to_string(i) + ".toml")),
            "value = " + std::to_string(i) + "\n")
            << i;
    EXPECT_EQ(read(folder / "options.txt"), "renderDistance:10\n");
    EXPECT_FALSE(fs::exists(folder / ".package"));
}

// Each case starts from a fresh valid pack and spoils one thing, then checks that neither a folder
// nor a catalogue record remains.
TEST_F(CurseForgePackTest, RefusesAPackThatCannotBeInstalledAndLeavesNoInstance) {
    struct Case {
        std::string name;
        std::function<void(CurseForgePack&)> change;
        std::string error;
    };
    const std::vector<Case> cases{
        {"two files for one destination",
         [](CurseForgePack& pack) {
             // The copy keeps the project and file name of alpha.jar but has another file id and
             // other bytes. That makes it a conflict over mods/alpha.jar, whereas an exact repeat
             // is accepted as one file.
             CurseForgeFile other = pack.files[0];
             other.file = 1199;
             other.body = pattern_bytes(1700, 40);
             pack.files.push_back(other);
         },
         "modpack: Manifest lists two different files for mods/alpha.jar"},
        {"an override onto a world",
         [](CurseForgePack& pack) {
             pack.entries.push_back({"overrides/saves/World/level.dat", "x"});
         },
         "unsafe_path: Pack files cannot replace Pellix metadata, worlds or screenshots"},
        {"an unknown loader", [](CurseForgePack& pack) { pack.loader_id = "liteloader-1.0"; },
         "loader_unsupported: Unknown CurseForge loader"},
    };
    for (const Case& c : cases) {
        CurseForgePack pack = adventure_pack();
        // The change has to come before publish(), or the unspoiled pack would be served.
        c.change(pack);
        publish(pack);
        EXPECT_EQ(error_text(install(pack)), c.error) << c.name;
        EXPECT_FALSE(fs::exists(instances() / pack.id())) << c.name;
        EXPECT_FALSE(catalogued(pack.id())) << c.name;
    }
    // Only the cached pack archive remains of the attempts.
    for (const std::string& name : entries(instances()))
        ADD_FAILURE() << "left behind: " << name;

    // Comes last, because without the key none of the cases above would get as far as its own
    // error.
    environment.unset("PELLIX_CURSEFORGE_API_KEY");
    EXPECT_EQ(error_text(install(adventure_pack())),
              "provider_not_configured: CurseForge is not connected in this build of Pellix");
}

// Gives a test an installed pack to damage. The pack's description stays at hand as a member, so
// that restored files can be compared with the bytes first published.
class CurseForgeVerificationTest : public CurseForgePackTest {
  protected:
    CurseForgeVerificationTest() {
        pack = adventure_pack();
        publish(pack);
        const auto installed = install(pack);
        EXPECT_TRUE(installed.ok) << error_text(installed);
        folder = instances() / pack.id();
    }
    // Asks for an ordinary preparation, not a repair: pack files have to be restored without the
    // player requesting it.
    pellix::testing::RecordingResponder::Answer prepare() {
        return call("prepare_instance", {{"id", pack.id()}, {"repair", false}});
    }

    CurseForgePack pack;
    fs::path folder;
};

TEST_F(CurseForgeVerificationTest, RestoresDamagedAndDeletedPackFilesAndLeavesEditsAndRemovalsAlone) {
    // An intact pack costs no request.
    api.clear();
    ASSERT_TRUE(prepare().ok);
    EXPECT_EQ(api.count(), 0u);

    // Four kinds of change follow. The damaged alpha.jar and the deleted Faithful.zip have to come
    // back; beta.jar, whose removal is recorded in the state, and the edited config file have to
    // stay as the player left them.
    write(folder / "mods/alpha.jar", "a jar the player broke");
    fs::remove(folder / "resourcepacks/Faithful.zip");
    fs::remove(folder / "mods/beta.jar");
    write(folder / "config/adventure.toml", "difficulty = \"hard\" # mine\n");
    content::State state = content::read_content_state(folder).value();
    // This entry is what tells a deliberate removal from a lost file: Faithful.zip is deleted too,
    // but without it.
    state.suppressed_pack_paths.push_back("mods/beta.jar");
    ASSERT_TRUE(content::write_content_state(folder, state).has_value());

    const auto answer = prepare();
    ASSERT_TRUE(answer.ok) << error_text(answer);
    EXPECT_TRUE(holds(folder / "mods/alpha.jar", pack.files[0].body));
    EXPECT_TRUE(holds(folder / "resourcepacks/Faithful.zip", pack.files[3].body));
    EXPECT_FALSE(fs::exists(folder / "mods/beta.jar"));
    EXPECT_EQ(requests_for("/v1/mods/101/files/1101"), 0u);
    EXPECT_EQ(read(folder / "config/adventure.toml"), "difficulty = \"hard\" # mine\n");
    // The restored pack keeps the override's version of gamma.jar, the one its receipt describes.
    EXPECT_TRUE(holds(folder / "mods/gamma.jar", pack.entries[2].data));
}

TEST_F(CurseForgeVerificationTest, ALaunchRestoresADamagedPackFileBeforeTheGameStarts) {
    // The real launch core with a local profile; the stand-in game's Java starts and ends at once.
    options.launch_game = pellix::commands::make_launch_game_step(runtime, options);
    ASSERT_TRUE(call("create_local_account", {{"username", "Player"}}).ok);
    write(folder / "mods/alpha.jar", "a jar the player broke");
    // Cleared after the setup, so that the counts below cover the launch alone.
    api.clear();

    const auto answer = call("launch_instance", {{"id", pack.id()}});
    ASSERT_TRUE(answer.ok) << error_text(answer);
    EXPECT_GT(answer.json().get<std::uint32_t>(), 0u);
    EXPECT_TRUE(holds(folder / "mods/alpha.jar", pack.files[0].body));
    EXPECT_EQ(requests_for("/v1/mods/100/files/1100"), 1u);
    // Only the damaged file cost a request.
    EXPECT_EQ(api.count(), 1u);
    // Waits for the started process to end, so that it does not outlive the test's folders and
    // event recorder.
    EXPECT_TRUE(events.wait_for("process-exited", 1, std::chrono::seconds(60)));
}

TEST_F(CurseForgeVerificationTest, RefusesATamperedReceiptBeforeAnyRequest) {
    const json receipts = json::parse(read(folder / "curseforge-files.json"));
    // Gives the preparation something to fetch. With an intact pack no request would be made
    // anyway, and the count of zero below would prove nothing.
    write(folder / "mods/alpha.jar", "a jar the player broke");
    struct Case {
        std::string name;
        std::string key;
        json value;
        std::string error;
    };
    // The ids go into request paths. "1101/../../mods/9" after /v1/mods/101/files/ would lead to
    // /v1/mods/101/mods/9, so an id may hold digits only. A JSON number counts as missing, since
    // the receipt keeps ids as strings.
    const std::vector<Case> cases{
        {"a path in an id", "file", "1101/../../mods/9",
         "metadata: Pack receipt holds an invalid CurseForge ID"},
        {"a query in an id", "project", "101?x=1", "metadata: Pack receipt holds an invalid CurseForge ID"},
        {"a signed id", "project", "+101", "metadata: Pack receipt holds an invalid CurseForge ID"},
        {"a number", "project", 101, "metadata: Pack project missing"},
        {"Pellix's own file", "path", "instance.json",
         "unsafe_path: Pack files cannot replace Pellix metadata, worlds or screenshots"},
        {"outside the instance", "path", "../elsewhere.jar", "unsafe_path: Unsafe relative path"},
    };
    for (const Case& c : cases) {
        // A fresh copy of the good receipt for each case, so that changes do not add up.
        json tampered = receipts;
        // The damaged alpha.jar is listed first; the tampered receipt after it.
        tampered[1][c.key] = c.value;
        write(folder / "curseforge-files.json", tampered.dump(2));
        api.clear();
        EXPECT_EQ(error_text(prepare()), c.error) << c.name;
        EXPECT_EQ(api.count(), 0u) << c.name;
        // Still broken: the whole receipt is checked before the first file is restored, so a bad
        // second entry also stops the work on the first.
        EXPECT_EQ(read(folder / "mods/alpha.jar"), "a jar the player broke") << c.name;
    }
    // Without its receipt the pack cannot be checked, and the preparation fails instead of passing
    // the files as they are.
    fs::remove(folder / "curseforge-files.json");
    EXPECT_EQ(error_text(prepare()),
              "modpack: CurseForge file receipt missing; reinstall this pack after backing up worlds");
}

}  // namespace

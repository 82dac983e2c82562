// The pack step of preparation through the command layer: a Modrinth pack installed from the
// loopback API and CDN is damaged the ways a player's folder gets damaged, then prepared again.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "content/state.h"
#include "modpack_fixture.h"

namespace {

using namespace pellix::testing::modpack_commands;

class PackVerificationTest : public ModpackCommandsTest {
  protected:
    PackVerificationTest() {
        pack = pellix::testing::realistic_pack("fabric-loader", "0.15.0", 8);
        pack.files.push_back({"config/shipped.toml", "shipped = true\n"});
        archive = publish_pack(mirror, pack);
        const auto installed = call("install_modpack", install_args(pack));
        EXPECT_TRUE(installed.ok) << error_text(installed);
        folder = instances() / id();
    }
    std::string id() const { return pack.project + "-" + pack.version; }
    static void write(const fs::path& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    pellix::testing::RecordingResponder::Answer prepare(bool repair = false) {
        return call("prepare_instance", {{"id", id()}, {"repair", repair}});
    }
    int requests(const pellix::testing::PackFile& file) { return mirror.log.count(pack.file_path(file)); }

    Pack pack;
    std::string archive;
    fs::path folder;
};

TEST_F(PackVerificationTest, RestoresDamagedAndDeletedModsAndLeavesEditsAndRemovalsAlone) {
    // The install's own preparation wrote receipts for the files it checks: the client mods (the
    // resource and shader packs and the config exist and are the player's to edit).
    const json receipts = json::parse(read(folder / "provider-files.json"));
    ASSERT_TRUE(receipts.is_array());
    EXPECT_EQ(receipts.size(), 8u);
    EXPECT_TRUE(receipts[0].contains("sha256"));
    // They name the folder the install committed, not its staging copy.
    EXPECT_EQ(receipts[0].value("path", ""), (folder / "mods/mod-000.jar").string());

    write(folder / "mods/mod-001.jar", "a jar the player broke");
    fs::remove(folder / "mods/mod-002.jar");
    fs::remove(folder / "mods/mod-004.jar");
    write(folder / "config/shipped.toml", "shipped = false # mine\n");
    write(folder / "resourcepacks/Faithful.zip", "my own edit of the pack");
    pellix::content::State state = pellix::content::read_content_state(folder).value();
    state.suppressed_pack_paths.push_back("mods/mod-004.jar");
    ASSERT_TRUE(pellix::content::write_content_state(folder, state).has_value());

    const auto answer = prepare();
    ASSERT_TRUE(answer.ok) << error_text(answer);
    EXPECT_EQ(read(folder / "mods/mod-001.jar"), pack.files[1].body);
    EXPECT_EQ(read(folder / "mods/mod-002.jar"), pack.files[2].body);
    EXPECT_FALSE(fs::exists(folder / "mods/mod-004.jar"));
    EXPECT_EQ(requests(pack.files[4]), 1);
    EXPECT_EQ(read(folder / "config/shipped.toml"), "shipped = false # mine\n");
    EXPECT_EQ(read(folder / "resourcepacks/Faithful.zip"), "my own edit of the pack");
    EXPECT_EQ(pellix::content::read_content_state(folder)->suppressed_pack_paths,
              std::vector<std::string>{"mods/mod-004.jar"});
    // The broken jar was kept before it was replaced.
    const auto kept = entries(folder / "conflicts");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read(folder / "conflicts" / kept[0] / "mods/mod-001.jar"), "a jar the player broke");
    EXPECT_EQ(entries(folder / "conflicts" / kept[0] / "mods"), std::vector<std::string>{"mod-001.jar"});

    // Nothing changed since: the receipts answer, nothing is fetched.
    const int before = requests(pack.files[1]);
    ASSERT_TRUE(prepare().ok);
    EXPECT_EQ(requests(pack.files[1]), before);
    // A repair ignores the receipts and checks every file again, still without refetching good ones.
    write(folder / "mods/mod-003.jar", "broken again");
    ASSERT_TRUE(prepare(true).ok);
    EXPECT_EQ(read(folder / "mods/mod-003.jar"), pack.files[3].body);
    EXPECT_EQ(requests(pack.files[1]), before);
}

TEST_F(PackVerificationTest, RecoversALostIndexFromThePackArchiveUnlessImported) {
    fs::remove(folder / "modrinth.index.json");
    fs::remove(folder / "mods/mod-005.jar");
    const int fetched = mirror.log.count(pack.archive_path());
    const auto answer = prepare();
    ASSERT_TRUE(answer.ok) << error_text(answer);
    EXPECT_EQ(json::parse(read(folder / "modrinth.index.json")), pack.index());
    EXPECT_EQ(read(folder / "mods/mod-005.jar"), pack.files[5].body);
    EXPECT_EQ(mirror.log.count(pack.archive_path()), fetched + 1);
    EXPECT_EQ(
        read(backend->data_dir / "cache" / ("pack-" + pellix::testing::sha512_hex(archive) + ".mrpack")),
        archive);

    // A second loss is answered from the cache.
    fs::remove(folder / "modrinth.index.json");
    fs::remove(folder / "mods/mod-005.jar");
    ASSERT_TRUE(prepare().ok);
    EXPECT_EQ(mirror.log.count(pack.archive_path()), fetched + 1);
    EXPECT_EQ(read(folder / "mods/mod-005.jar"), pack.files[5].body);

    // An imported pack has nowhere to get its index from.
    core::Instance imported = core::load_instance(*backend, id()).value();
    imported.provider = "mrpack";
    ASSERT_TRUE(core::save_instance(*backend, imported).has_value());
    fs::remove(folder / "modrinth.index.json");
    fs::remove(folder / "mods/mod-005.jar");
    EXPECT_EQ(error_text(prepare()),
              "mrpack_archive: Local pack manifest is missing. Back up your worlds and "
              "import the original MRPACK again.");
}

}  // namespace

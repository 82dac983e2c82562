// CurseForge pack updates through the command layer: a pack installed from the loopback API and
// CDN, changed by the player, then previewed and updated to the pack's next file.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "content/actions.h"
#include "content/inventory.h"
#include "content/state.h"
#include "core/busy.h"
#include "core/instance.h"
#include "core/instance_registry.h"
#include "curseforge_pack_fixture.h"
#include "modpacks/curseforge_installer.h"
#include "modpacks/pack_update_apply.h"
#include "pack_kill_table.h"
#include "support/mod_jars.h"
#include "support/tree_snapshot.h"
#include "support/zip_writer.h"

namespace {

using namespace pellix::testing::curseforge_packs;
namespace content = pellix::content;

// Shared by the applies in these tests, and given to the cancel helper too, so that it can name
// the task it stops.
constexpr std::string_view kUpdateTask = "5f0c7f0e-1b7a-4a53-8d7e-2c3b9e4f6a10";

// Starts a test with file 2000 of the pack installed and file 2001 published and listed, but not
// applied. A test that needs another starting pack derives from CurseForgePackTest and builds its
// own.
class CurseForgeUpdateTest : public CurseForgePackTest {
  protected:
    // A failed install is reported with EXPECT, because gtest's ASSERT macros return from the
    // function and cannot be used in a constructor. The rest of the setup still runs.
    CurseForgeUpdateTest() {
        old_pack = adventure_pack();
        // Publishing comes before the install, which reads these records and bytes. The archive is
        // kept because record() needs its size and SHA-1 again for the listing below.
        const std::string old_archive = publish(old_pack);
        const auto installed = install(old_pack);
        EXPECT_TRUE(installed.ok) << error_text(installed);
        folder = instances() / old_pack.id();

        // The next file of the pack: alpha updated, beta dropped, delta new, the shipped config
        // changed and a config new.
        new_pack = old_pack;
        // The project stays 1000. Archive name, download URL and API path are all built from the
        // file id, so 2001 gets its own and the entries of 2000 stay served.
        new_pack.file = 2001;
        new_pack.display = "Adventure 1.1.0";
        new_pack.date = "2024-02-01T00:00:00Z";
        // Same project and file name as before but file id 1200, so the CDN path changes from
        // /files/1100/alpha.jar to /files/1200/alpha.jar and the old bytes are not overwritten.
        new_pack.files[0] = {100, 1200, "alpha.jar", pattern_bytes(1850, 41)};
        // Index 1 is beta. After this and the next line the list is alpha, gamma, Faithful,
        // Complementary, optional, delta, and tests rely on files[0] being alpha and files.back()
        // being delta.
        new_pack.files.erase(new_pack.files.begin() + 1);
        new_pack.files.push_back({106, 1106, "delta.jar", pattern_bytes(1400, 42)});
        // Entry 0 is config/adventure.toml. The new config is appended after it, so the gamma
        // override stays at entries[2], where a test looks it up.
        new_pack.entries[0].data = "difficulty = \"peaceful\"\n";
        new_pack.entries.push_back({"overrides/config/new.toml", "fresh = true\n", true});
        const std::string new_archive = publish(new_pack);
        // The listing is a separate answer that publish() does not set. It carries both files, and
        // totalCount matches the two records, so one page holds everything.
        api.set("/v1/mods/1000/files",
                {{"data", {new_pack.record(new_archive), old_pack.record(old_archive)}},
                 {"pagination", {{"index", 0}, {"pageSize", 50}, {"totalCount", 2}}}});
    }
    // The instance keeps the id of the file it was first installed from: after an update to 2001
    // it is still found as curseforge-1000-2000, and its record's version_id tells the version.
    std::string id() const { return old_pack.id(); }
    // Callers scan the inventory first, so that the state on disk covers the files they are about
    // to ask for.
    std::string item_id(std::string_view path) { return content_item_id(folder, path); }
    json preview() { return update_preview(id(), false); }
    // The fingerprint has to come from a preview of the instance as it stands now. A change in
    // between can get the apply refused.
    json apply_args(const std::string& fingerprint) const {
        return update_args(id(), fingerprint, kUpdateTask);
    }
    std::vector<std::string> staging_folders() const { return update_staging_folders(); }

    CurseForgePack old_pack;
    CurseForgePack new_pack;
    // Named after the old pack's id and used before and after the update, which works in place and
    // does not move the folder.
    fs::path folder;
};

// A kill at any step of the update's content change, and a start on the same data folder: the
// instance is wholly the old file of the pack or wholly the new one, and the next preparation keeps
// it so. The player disabled the mod the new file keeps as it is.
TEST_F(CurseForgeUpdateTest, AKilledUpdateComesBackWhollyOneVersion) {
    // The disable below addresses the resource pack by its content item id, so the inventory is
    // brought up to date before that id is looked up.
    ASSERT_TRUE(content::scan_content_inventory(*backend, id()).has_value());
    const std::vector<std::string> disabled{item_id("resourcepacks/Faithful.zip")};
    ASSERT_TRUE(content::content_action_task(backend, id(), disabled, "disable").has_value());
    // Taken after the disable, so the plan already accounts for the player's change when the
    // killed applies present this fingerprint.
    const std::string fingerprint = preview()["fingerprint"];
    pellix::testing::modpack_commands::kill_table::expect_kills_leave_one_version(
        data.path() / "Pellix", [this](core::EventSink& sink) { return open_backend(sink); }, options, id(),
        folder, [&](auto& session) { return session.call("apply_pack_update", apply_args(fingerprint)); });
}

TEST_F(CurseForgeUpdateTest, KeepsTheEditedConfigTheRemovedModAndTheUsersOwnMod) {
    // The text differs from both the shipped "normal" and the new "peaceful", so reading it back
    // tells a kept edit from an untouched old file and from an overwrite.
    std::ofstream(folder / "config/adventure.toml", std::ios::trunc) << "difficulty = \"hard\" # mine\n";
    const std::string own = pellix::testing::make_zip(
        {{"fabric.mod.json", R"({"schemaVersion": 1, "id": "myown", "name": "My Own", "version": "2.0"})"}});
    std::ofstream(folder / "mods/my-own.jar", std::ios::binary) << own;
    // The jar was written straight to disk. The scan takes it into the content state before the
    // removal and the preview work from that state.
    ASSERT_TRUE(content::scan_content_inventory(*backend, id()).has_value());
    const std::vector<std::string> removed{item_id("mods/beta.jar")};
    ASSERT_TRUE(content::content_action_task(backend, id(), removed, "remove").has_value());

    const json plan = preview();
    EXPECT_EQ(plan["version"], "2001");
    EXPECT_EQ(plan["name"], "Adventure 1.1.0");
    // The player edited a config, added a mod and removed one, yet the plan counts a single user
    // file. A mod the pack ships in its overrides does not count either, as the last test shows
    // with 0.
    EXPECT_EQ(plan["user_files"], 1);
    const auto answer = call("apply_pack_update", apply_args(plan["fingerprint"]));
    ASSERT_TRUE(answer.ok) << error_text(answer);

    // The player's config, own mod and removal survive; the new config is added.
    EXPECT_EQ(read(folder / "config/adventure.toml"), "difficulty = \"hard\" # mine\n");
    // Compared with the bytes written above, so a rewritten or repacked jar would fail here as
    // well as a missing one.
    EXPECT_EQ(read(folder / "mods/my-own.jar"), own);
    EXPECT_FALSE(fs::exists(folder / "mods/beta.jar"));
    EXPECT_EQ(read(folder / "config/new.toml"), "fresh = true\n");
    // The pack's own files follow the new version.
    EXPECT_TRUE(read(folder / "mods/alpha.jar") == new_pack.files[0].body);
    // Bodies are compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary strings on a
    // failure.
    EXPECT_TRUE(read(folder / "mods/delta.jar") == new_pack.files.back().body);
    // The pack brings gamma.jar twice: 2000 bytes as a listed file and 2100 bytes as an override.
    // The override has to win, so the expected bytes come from entries and not from files.
    EXPECT_TRUE(read(folder / "mods/gamma.jar") == new_pack.entries[2].data);

    const core::Instance record = core::load_instance(*backend, id()).value();
    EXPECT_EQ(record.version_id, "2001");
    EXPECT_EQ(record.version_name, "Adventure 1.1.0");
    // This is the part after the dash in "fabric-0.15.0", the manifest's primary loader. The
    // manifest also lists forge-47.2.0, marked as not primary, and that one must not be picked.
    EXPECT_EQ(record.loader_version, "0.15.0");
    EXPECT_EQ(record.status, "installed");
    EXPECT_FALSE(fs::exists(folder / "runtime.json"));
    const json receipts = json::parse(read(folder / "curseforge-files.json"));
    // Six files are listed, but optional.jar has `required` false and is not installed, which
    // leaves five receipts in manifest order: alpha first, delta last. ASSERT guards the indexing
    // that follows.
    ASSERT_EQ(receipts.size(), 5u);
    EXPECT_EQ(receipts[0]["file"], "1200");
    EXPECT_EQ(receipts[4]["path"], "mods/delta.jar");
    // Both sides are compared as parsed JSON, so indentation and key order in the stored file do
    // not matter.
    EXPECT_EQ(json::parse(read(folder / "curseforge-manifest.json")), new_pack.manifest());

    const content::State state = content::read_content_state(folder).value();
    const auto own_item =
        std::ranges::find(state.items, std::string("mods/my-own.jar"), &content::Item::path);
    // Stops the test before the iterator is dereferenced, which would be undefined at end().
    ASSERT_NE(own_item, state.items.end());
    // The update must not adopt the player's jar: a mod that came with the pack has the source
    // "pack" instead.
    EXPECT_EQ(own_item->source, "local");
    EXPECT_EQ(std::ranges::count(state.items, std::string("mods/beta.jar"), &content::Item::path), 0);
    ASSERT_FALSE(state.snapshots.empty());
    EXPECT_EQ(state.snapshots.back().timestamp, core::unix_time_or_zero(wall_clock));
    ASSERT_TRUE(state.snapshots.back().pack.has_value());
    // The last snapshot describes the pack as it was before the update, so it names 2000 although
    // the record above already says 2001.
    EXPECT_EQ(state.snapshots.back().pack->version_id, "2000");
    EXPECT_EQ(staging_folders(), std::vector<std::string>{});
    EXPECT_EQ(events.named("activity-task").back().json().value("status", ""), "completed");

    // The next preparation finds the new version intact and brings back nothing the player removed.
    api.clear();
    const auto prepared = call("prepare_instance", {{"id", id()}, {"repair", false}});
    ASSERT_TRUE(prepared.ok) << error_text(prepared);
    // The log was cleared just before the preparation, so zero means that it alone asked the API
    // for nothing. A repair of beta.jar would also show in the check below.
    EXPECT_EQ(api.count(), 0u);
    EXPECT_FALSE(fs::exists(folder / "mods/beta.jar"));
}

TEST_F(CurseForgeUpdateTest, ScanAndPreviewOfferTheNewestReleaseAndPassOverABeta) {
    // The archive text serves just for the size and hash in the record. Nothing is published for
    // it, which is enough because this test previews and never applies.
    json beta = new_pack.record("beta archive");
    beta["id"] = 2002;
    // record() writes 1, a release; 2 marks a beta.
    beta["releaseType"] = 2;
    // A month later than file 2001, so a choice by date alone would give 2002. That 2001 is
    // offered shows that the release type was looked at.
    beta["fileDate"] = "2024-03-01T00:00:00Z";
    api.set("/v1/mods/1000/files", {{"data", {beta, new_pack.record(publish(new_pack))}},
                                    {"pagination", {{"index", 0}, {"pageSize", 50}, {"totalCount", 2}}}});
    const auto scan = call("check_modpack_updates", {{"allowedProviders", {"curseforge"}}});
    ASSERT_TRUE(scan.ok) << error_text(scan);
    ASSERT_EQ(scan.json().size(), 1u);
    EXPECT_EQ(scan.json()[0]["available"], true);
    EXPECT_EQ(scan.json()[0]["latest"]["id"], "2001");
    // Loaded afresh from the instance's record, so the scan has to have stored its finding and not
    // merely answered it.
    EXPECT_TRUE(core::load_instance(*backend, id())->update_available);
    EXPECT_EQ(preview()["version"], "2001");
    // Called directly because preview() fixes `beta` to false. With betas allowed the later date
    // decides, and the same listing gives 2002.
    EXPECT_EQ(call("pack_update_preview", {{"id", id()}, {"beta", true}}).json()["version"], "2002");
}

TEST_F(CurseForgeUpdateTest, RefusesAPlanThatChangedSincePreview) {
    const std::string fingerprint = preview()["fingerprint"];
    // Written after the preview and without a scan by the test, so the apply itself has to notice
    // the new jar when it works out the plan again.
    std::ofstream(folder / "mods/late.jar", std::ios::binary) << pellix::testing::make_zip(
        {{"fabric.mod.json", R"({"schemaVersion": 1, "id": "late", "version": "1"})"}});
    const auto answer = call("apply_pack_update", apply_args(fingerprint));
    EXPECT_EQ(error_text(answer), "content_plan_changed: Review the changed pack update plan");
    // The refusal comes before the pack archive is fetched. The preview did not download it
    // either, or the count would not be zero.
    EXPECT_EQ(mirror.log.count("/files/pack/2001.zip"), 0);
    EXPECT_EQ(core::load_instance(*backend, id())->version_id, "2000");
}

TEST_F(CurseForgeUpdateTest, ACancelDuringTheStagedInstallLeavesTheInstanceAsItWas) {
    // Delta is in the new file alone, so a request for its path belongs to the staged install and
    // cannot come from the first install in the fixture.
    expect_cancel_midway_leaves_instance(id(), folder, cdn_path(new_pack.files.back()), kUpdateTask,
                                         "cancelled: Operation cancelled");
}

// The installer reads the project and file of a staged install as text, from the instance record
// and the update plan, and refuses any that is not a CurseForge id before it asks for anything.
TEST_F(CurseForgePackTest, TheInstallerRefusesIdsThatAreNotCurseForgeIds) {
    // The installer is called directly, without the dispatcher, because the ids have to reach it
    // as arbitrary text.
    const pellix::modpacks::InstallerServices services{
        .backend = *backend,
        .downloads = {.runtime = runtime, .endpoints = &endpoints},
        .modrinth_api = endpoints.modrinth_api};
    // The folder is deliberately not created, and it serves as the cache too, so its absence at
    // the end shows that the installer wrote to neither.
    const fs::path root = data.path() / "staged";
    // One id is wrong in each row, so the message shows which one was refused: empty, not a
    // number, negative, and 4294967296, which is 2^32 and one past the largest 32-bit id.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"", "2001", "modpack: Invalid CurseForge project ID"},
        {"pack", "2001", "modpack: Invalid CurseForge project ID"},
        {"1000", "-1", "modpack: Invalid CurseForge file ID"},
        {"1000", "4294967296", "modpack: Invalid CurseForge file ID"},
    };
    for (const auto& [project, file, error] : cases) {
        const auto installed = pellix::modpacks::install_curseforge_version(
            services, {.project_id = project, .version_id = file, .name = "", .root = root, .cache = root},
            core::make_untracked_context("install", {}, &events));
        ASSERT_FALSE(installed.has_value()) << project << " " << file;
        EXPECT_EQ(installed.error().code + ": " + installed.error().message, error) << project << " " << file;
    }
    EXPECT_FALSE(fs::exists(root));
    // Nothing was installed or cleared in this test, so the count covers its whole run.
    EXPECT_EQ(api.count(), 0u);
}

TEST_F(CurseForgeUpdateTest, RefusesANewFileForAnotherLoaderBeforeTouchingTheInstance) {
    // Only the manifest in the archive turns to Forge. record() writes "Fabric" for any non-empty
    // loader_id, so the listing still fits the instance, the preview offers 2001, and the mismatch
    // comes out during the apply.
    new_pack.loader_id = "forge-47.2.0";
    // The manifest is part of the zip, so the pack is published again and its listing record
    // rebuilt. The hash and size from the fixture belong to the earlier archive.
    const std::string new_archive = publish(new_pack);
    api.set("/v1/mods/1000/files", {{"data", {new_pack.record(new_archive)}},
                                    {"pagination", {{"index", 0}, {"pageSize", 50}, {"totalCount", 1}}}});
    const std::string fingerprint = preview()["fingerprint"];
    const auto before = instance_tree(folder);
    const auto answer = call("apply_pack_update", apply_args(fingerprint));
    EXPECT_EQ(error_text(answer), "content_incompatible: Pack update changes provider or loader");
    EXPECT_EQ(instance_tree(folder), before);
    EXPECT_EQ(core::load_instance(*backend, id())->version_id, "2000");
    // This refusal comes after a staged install was begun, so the staging folder has to be gone as
    // well.
    EXPECT_EQ(staging_folders(), std::vector<std::string>{});
}

// What no installer stages (each writes its own provider and refuses these paths itself) is refused
// again where a staged pack is carried into the instance, before the instance changes.
TEST_F(CurseForgeUpdateTest, RefusesAStagedPackOfAnotherProviderOrLoaderOrWithPellixFiles) {
    // Serves twice: each staged record is a copy of it with one thing changed, and the stored
    // record must still equal it after each refusal.
    const core::Instance live = core::load_instance(*backend, id()).value();
    // A case alters the staged record through `change` or adds a `file`. An empty `file` adds
    // none.
    struct Case {
        std::string_view what;
        std::function<void(core::Instance&)> change;
        std::string_view file;  // a file the staged pack brings besides its metadata
        std::string_view error;
    };
    // For the cases whose record is acceptable, so that the extra file is the sole ground for
    // refusal.
    const auto keep = [](core::Instance&) {};
    const std::string_view incompatible = "content_incompatible: Pack update changes provider or loader";
    const std::string_view refused =
        "content_conflict: Pack update cannot manage user worlds or Pellix runtime files";
    const std::vector<Case> cases{
        {"another provider", [](core::Instance& pack) { pack.provider = "modrinth"; }, "", incompatible},
        {"another loader",
         [](core::Instance& pack) {
             pack.loader = "quilt";
             pack.loader_version = "0.23.0";
         },
         "", incompatible},
        {"a world", keep, "saves/World/level.dat", refused},
        {"a log", keep, "logs/latest.log", refused},
        {"a screenshot", keep, "screenshots/2024-01-01.png", refused},
        {"the receipt", keep, "runtime.json", refused},
        {"the loader record", keep, "loader.json", refused},
        {"the pack receipts", keep, "provider-files.json", refused},
    };
    // Taken once for all cases, since no case may change the instance. A case that did would make
    // the later ones fail too.
    const auto before = instance_tree(folder);
    int made = 0;
    for (const Case& c : cases) {
        // A folder per case, staged-1, staged-2 and so on, keeps a file planted by one case from
        // being found by the next.
        const fs::path staged = data.path() / fmt::format("staged-{}", ++made);
        fs::create_directories(staged);
        core::Instance pack = live;
        // Matches the version passed to the apply below, so the refusal cannot come from a version
        // mismatch.
        pack.version_id = "2001";
        c.change(pack);
        ASSERT_TRUE(core::save_instance_file(staged / "instance.json", pack).has_value());
        // These and the manifest below are empty but valid JSON. They give the staged folder its
        // metadata files, so a case differs from the others just by its own change.
        for (const std::string_view name : {"curseforge-files.json", "pack-content-files.json"})
            std::ofstream(staged / name) << "[]";
        std::ofstream(staged / "curseforge-manifest.json") << "{}";
        if (!c.file.empty()) {
            // Needed for nested paths such as saves/World/level.dat. For runtime.json the parent
            // is the staged folder itself, which already exists.
            fs::create_directories((staged / c.file).parent_path());
            std::ofstream(staged / c.file) << "x";
        }
        const auto applied = pellix::modpacks::apply_pack_update_to_instance(*backend, id(), staged, "2001");
        ASSERT_FALSE(applied.has_value()) << c.what;
        EXPECT_EQ(applied.error().code + ": " + applied.error().message, c.error) << c.what;
        EXPECT_EQ(instance_tree(folder), before) << c.what;
        EXPECT_EQ(core::load_instance(*backend, id()).value(), live) << c.what;
    }
}

// The next file of a Forge pack renames its mods' jars, which declare the same mod ids: the mod the
// player disabled stays disabled under its new name, and no old name is held back any more, neither
// a renamed one nor one the new file drops.
TEST_F(CurseForgePackTest, AModThePackRenamesKeepsThePlayersDisabledState) {
    using pellix::testing::forge_jar;
    // Built here and not taken from CurseForgeUpdateTest, whose constructor has already installed
    // the Fabric pack.
    CurseForgePack old_pack = adventure_pack();
    old_pack.loader_id = "forge-47.2.0";
    // The jar needs real metadata: file names change between the versions, and the declared id
    // "alpha" is what ties the old jar to the new one.
    old_pack.files[0] = {100, 1100, "alpha-1.0.jar", forge_jar("alpha", "1.0")};
    old_pack.files[1] = {101, 1101, "beta-2.0.jar", forge_jar("beta", "2.0")};
    old_pack.files[2] = {102, 1102, "gamma-3.0.jar", forge_jar("gamma", "3.0")};
    // Left in, it would put a mods/gamma.jar beside the versioned jar and break the check of the
    // mods folder at the end.
    old_pack.entries.pop_back();  // the override mod
    const std::string old_archive = publish(old_pack);
    const auto installed = install(old_pack);
    ASSERT_TRUE(installed.ok) << error_text(installed);
    const std::string id = old_pack.id();
    const fs::path folder = instances() / id;
    ASSERT_TRUE(content::scan_content_inventory(*backend, id).has_value());
    for (const std::string_view path : {"mods/alpha-1.0.jar", "mods/beta-2.0.jar"}) {
        const std::vector<std::string> ids{content_item_id(folder, path)};
        ASSERT_TRUE(content::content_action_task(backend, id, ids, "disable").has_value()) << path;
    }
    // Looked up while the old path still exists. After the update it must belong to the renamed
    // jar.
    const std::string alpha = content_item_id(folder, "mods/alpha-1.0.jar");

    CurseForgePack new_pack = old_pack;
    new_pack.file = 2001;
    new_pack.display = "Adventure 1.1.0";
    new_pack.date = "2024-02-01T00:00:00Z";
    new_pack.files[0] = {100, 1200, "alpha-1.1.jar", forge_jar("alpha", "1.1")};
    new_pack.files[2] = {102, 1202, "gamma-3.1.jar", forge_jar("gamma", "3.1")};
    // Erased after the two assignments by index. Done earlier, it would move gamma from index 2 to
    // 1.
    new_pack.files.erase(new_pack.files.begin() + 1);  // beta
    // record() names Fabric for any loader, so the listing's records are corrected to Forge to
    // match this instance. The single-file records set by publish() keep what record() wrote.
    const auto forge_record = [&](const CurseForgePack& pack, const std::string& archive) {
        json record = pack.record(archive);
        record["gameVersions"] = {"1.20.1", "Forge"};
        return record;
    };
    api.set("/v1/mods/1000/files",
            {{"data", {forge_record(new_pack, publish(new_pack)), forge_record(old_pack, old_archive)}},
             {"pagination", {{"index", 0}, {"pageSize", 50}, {"totalCount", 2}}}});
    const json plan = update_preview(id, false);
    // value() with a default reports a plan without a version as a failed check, where converting
    // a missing field would throw.
    ASSERT_EQ(plan.value("version", ""), "2001");
    const auto answer = call("apply_pack_update", update_args(id, plan["fingerprint"], kUpdateTask));
    ASSERT_TRUE(answer.ok) << error_text(answer);

    const content::State state = content::read_content_state(folder).value();
    const auto item = [&](std::string_view path) {
        return std::ranges::find(state.items, std::string(path), &content::Item::path);
    };
    const auto renamed = item("mods/alpha-1.1.jar");
    ASSERT_NE(renamed, state.items.end());
    EXPECT_FALSE(renamed->enabled);
    // The item keeps its id across the rename, and with it the folder that holds its disabled
    // file.
    EXPECT_EQ(renamed->id, alpha);
    EXPECT_TRUE(read(folder / ".pellix-content/disabled" / alpha / "alpha-1.1.jar") ==
                new_pack.files[0].body);
    // Exactly one entry: the old alpha-1.0.jar must not stay beside the new one in the item's
    // folder.
    EXPECT_EQ(entries(folder / ".pellix-content/disabled" / alpha),
              std::vector<std::string>{"alpha-1.1.jar"});
    ASSERT_NE(item("mods/gamma-3.1.jar"), state.items.end());
    EXPECT_TRUE(item("mods/gamma-3.1.jar")->enabled);
    // Three ways for an old name to end: renamed while disabled, dropped while disabled, and
    // renamed while enabled.
    for (const std::string_view gone : {"mods/alpha-1.0.jar", "mods/beta-2.0.jar", "mods/gamma-3.0.jar"})
        EXPECT_EQ(item(gone), state.items.end()) << gone;
    // Alpha lies in the disabled folder, beta was dropped and optional.jar was never installed, so
    // gamma is all that remains.
    EXPECT_EQ(entries(folder / "mods"), std::vector<std::string>{"gamma-3.1.jar"});
    // The held-back path follows the rename to alpha-1.1.jar. Left at the old name, it would no
    // longer match the file the pack now ships.
    EXPECT_EQ(state.suppressed_pack_paths, std::vector<std::string>{"mods/alpha-1.1.jar"});
}

// A pack without a loader is a vanilla instance; its newer files name no loader either.
TEST_F(CurseForgePackTest, UpdatesAVanillaPackToItsNextFile) {
    CurseForgePack old_pack = adventure_pack();
    // An empty loader_id also changes what the pack publishes: the manifest keeps just the
    // non-primary forge entry and the record's gameVersions holds "1.20.1" alone.
    old_pack.loader_id.clear();
    const std::string old_archive = publish(old_pack);
    const auto installed = install(old_pack);
    ASSERT_TRUE(installed.ok) << error_text(installed);
    CurseForgePack new_pack = old_pack;
    new_pack.file = 2001;
    new_pack.display = "Adventure 1.1.0";
    new_pack.date = "2024-02-01T00:00:00Z";
    new_pack.files[0] = {100, 1200, "alpha.jar", pattern_bytes(1850, 41)};
    // A file of the project made for a loader is not this instance's to take.
    CurseForgePack fabric_pack = new_pack;
    // Given the highest id and, below, the latest date, so that neither can explain why 2001 is
    // chosen: what rules it out is "Fabric" in its gameVersions.
    fabric_pack.file = 2002;
    fabric_pack.loader_id = "fabric-0.15.0";
    fabric_pack.date = "2024-03-01T00:00:00Z";
    api.set("/v1/mods/1000/files", {{"data",
                                     {fabric_pack.record(publish(fabric_pack)),
                                      new_pack.record(publish(new_pack)), old_pack.record(old_archive)}},
                                    {"pagination", {{"index", 0}, {"pageSize", 50}, {"totalCount", 3}}}});

    const auto plan = call("pack_update_preview", {{"id", old_pack.id()}, {"beta", false}});
    ASSERT_TRUE(plan.ok) << error_text(plan);
    EXPECT_EQ(plan.json()["version"], "2001");
    const auto answer = call("apply_pack_update", {{"id", old_pack.id()},
                                                   {"beta", false},
                                                   {"fingerprint", plan.json()["fingerprint"]},
                                                   {"taskId", kUpdateTask}});
    ASSERT_TRUE(answer.ok) << error_text(answer);
    const core::Instance record = core::load_instance(*backend, old_pack.id()).value();
    EXPECT_EQ(record.loader, "vanilla");
    EXPECT_EQ(record.version_id, "2001");
    // A vanilla record has no loader version at all. The forge entry in the manifest is not
    // primary and must not leak into it.
    EXPECT_EQ(record.loader_version, std::nullopt);
    EXPECT_TRUE(read(instances() / old_pack.id() / "mods/alpha.jar") == new_pack.files[0].body);
}

// A mod that comes in the pack's overrides rather than from CurseForge is the pack's as well: the
// next file of the pack replaces it.
TEST_F(CurseForgePackTest, UpdatesAModThePackShipsInItsOverrides) {
    // The doubled braces are fmt's escape for literal ones: extra("1.0") gives {"schemaVersion":
    // 1, "id": "extra", "version": "1.0"}. Without them fmt would read the JSON braces as a
    // replacement field.
    const auto extra = [](std::string_view version) {
        return pellix::testing::make_zip(
            {{"fabric.mod.json",
              fmt::format(R"({{"schemaVersion": 1, "id": "extra", "version": "{}"}})", version)}});
    };
    CurseForgePack old_pack = adventure_pack();
    // Appended last, so entries.back() is this jar both when the new version is made and in the
    // final check.
    old_pack.entries.push_back({"overrides/mods/extra.jar", extra("1.0"), true});
    const std::string old_archive = publish(old_pack);
    const auto installed = install(old_pack);
    ASSERT_TRUE(installed.ok) << error_text(installed);
    const fs::path folder = instances() / old_pack.id();
    // Read without a scan by the test, so the install itself must have recorded the jar and its
    // source.
    const content::State state = content::read_content_state(folder).value();
    const auto item = std::ranges::find(state.items, std::string("mods/extra.jar"), &content::Item::path);
    ASSERT_NE(item, state.items.end());
    EXPECT_EQ(item->source, "pack");

    CurseForgePack new_pack = old_pack;
    // Display name, loader and file list stay the same, so both manifests are identical. The
    // update rests on the file id, the date and the override's bytes.
    new_pack.file = 2001;
    new_pack.date = "2024-02-01T00:00:00Z";
    new_pack.entries.back().data = extra("1.1");
    api.set("/v1/mods/1000/files",
            {{"data", {new_pack.record(publish(new_pack)), old_pack.record(old_archive)}},
             {"pagination", {{"index", 0}, {"pageSize", 50}, {"totalCount", 2}}}});
    const auto plan = call("pack_update_preview", {{"id", old_pack.id()}, {"beta", false}});
    ASSERT_TRUE(plan.ok) << error_text(plan);
    // The player changed nothing, so the override mod must not be mistaken for a user's file. Such
    // a file would be kept at version 1.0 and not replaced.
    EXPECT_EQ(plan.json()["user_files"], 0);
    const auto answer = call("apply_pack_update", {{"id", old_pack.id()},
                                                   {"beta", false},
                                                   {"fingerprint", plan.json()["fingerprint"]},
                                                   {"taskId", kUpdateTask}});
    ASSERT_TRUE(answer.ok) << error_text(answer);
    EXPECT_TRUE(read(folder / "mods/extra.jar") == new_pack.entries.back().data);
}

}  // namespace

// Pack updates through the command layer: a Modrinth pack installed from the loopback API and CDN,
// changed by the player, then scanned, previewed and updated to the pack's next version.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "content/actions.h"
#include "content/blobs.h"
#include "content/change_testing.h"
#include "content/inventory.h"
#include "content/state.h"
#include "core/ascii.h"
#include "core/tasks.h"
#include "modpack_fixture.h"
#include "pack_kill_table.h"
#include "support/mod_jars.h"
#include "support/tree_snapshot.h"
#include "support/zip_writer.h"

namespace {

using namespace pellix::testing::modpack_commands;
namespace content = pellix::content;

// The task id an update runs under unless a test erases taskId from the arguments. The cancel test
// hands the same id to its helper.
constexpr std::string_view kUpdateTask = "0b6c1e5e-7d16-4f3c-9a2e-3f1f4c5b6a7d";

// Starts a test with old_pack installed and new_pack published and offered, but not applied. A
// test may still alter new_pack; it must then publish it again before the preview, because the
// update reads the pack from the mirror and not from this member.
class PackUpdateTest : public ModpackCommandsTest {
  protected:
    // Checks here use EXPECT because an ASSERT returns from its function, which a constructor does
    // not allow. A failed install is therefore reported, and the rest of the constructor still
    // runs.
    PackUpdateTest() {
        old_pack = pellix::testing::realistic_pack("fabric-loader", "0.15.0", 6);
        publish_pack(mirror, old_pack);
        const auto installed = call("install_modpack", install_args(old_pack));
        EXPECT_TRUE(installed.ok) << error_text(installed);
        folder = instances() / id();

        // The next version: mod-000 updated, mod-005 dropped, a mod and a config file new, and a
        // config the player also edits changed.
        new_pack = old_pack;
        // version is the provider's id, which ends up in the record's version_id and in the
        // preview's "version". version_id is the number players see, which becomes version_name
        // and the preview's "name". The project stays that of old_pack, so both are versions of
        // one pack.
        new_pack.version = "NeW00002";
        new_pack.version_id = "1.1.0";
        new_pack.files[0].body = pattern_bytes(2100, 77);
        // Dropping index 5 leaves indexes 0 to 4 naming the same mods in both packs, so files[2]
        // is mod-002 in either. The push after it makes new-mod.jar files.back(), which several
        // tests rely on.
        new_pack.files.erase(new_pack.files.begin() + 5);
        new_pack.files.push_back({"mods/new-mod.jar", pattern_bytes(1200, 78)});
        for (auto& entry : new_pack.entries)
            if (entry.name == "overrides/config/sodium-options.json")
                entry.data = R"({"quality":{"weather":"FANCY"}})";
        new_pack.entries.push_back({"overrides/config/new-option.toml", "fresh = true\n", true});
        new_archive = publish_pack(mirror, new_pack);
        // The beta comes first and has the latest date, so neither taking the first entry nor
        // taking the newest date gives 1.1.0. It is chosen by skipping pre-releases and then
        // taking the newest of 2024-02-01 and 2024-01-01.
        const json versions = json::array({
            {{"id", "BeTa0003"},
             {"version_number", "1.2.0-beta"},
             {"version_type", "beta"},
             {"date_published", "2024-03-01T00:00:00Z"}},
            {{"id", new_pack.version},
             {"version_number", "1.1.0"},
             {"version_type", "release"},
             {"date_published", "2024-02-01T00:00:00Z"}},
            {{"id", old_pack.version},
             {"version_number", "1.0.0"},
             {"version_type", "release"},
             {"date_published", "2024-01-01T00:00:00Z"}},
        });
        mirror.put("api.modrinth.com", "/v2/project/" + old_pack.project + "/version", versions.dump());
    }
    // Built from old_pack even after an update: the record moves on to the new version, while the
    // instance keeps the id and folder it was installed under.
    std::string id() const { return old_pack.project + "-" + old_pack.version; }
    // Tests keep the result in a local, because the id names the item's folder in the disabled
    // store and stays the same when an update changes the item's file.
    std::string item_id(std::string_view path) { return content_item_id(folder, path); }
    // The ASSERT returns from this helper alone, so a test goes on after a failed action and its
    // later checks then fail as well.
    void act(std::string_view path, std::string_view action) {
        const std::vector<std::string> ids{item_id(path)};
        const auto done = content::content_action_task(backend, id(), ids, action);
        ASSERT_TRUE(done.has_value()) << done.error().message;
    }
    json preview(bool beta = false) { return update_preview(id(), beta); }
    // The fingerprint must come from a preview made after the last change to the instance or the
    // published pack; an older one is answered with content_plan_changed.
    json apply_args(const std::string& fingerprint) const {
        return update_args(id(), fingerprint, kUpdateTask);
    }
    std::vector<std::string> staging_folders() const { return update_staging_folders(); }

    Pack old_pack;
    Pack new_pack;
    std::string new_archive;
    fs::path folder;
};

TEST_F(PackUpdateTest, KeepsTheEditedConfigTheDisabledAndRemovedModsAndTheUsersOwnMod) {
    // The new version changes this same override, so both sides have edited the file and the
    // update has to choose. The player's text must win.
    std::ofstream(folder / "config/sodium-options.json", std::ios::trunc) << R"({"mine":true})";
    const std::string own = pellix::testing::make_zip(
        {{"fabric.mod.json", R"({"schemaVersion": 1, "id": "myown", "name": "My Own", "version": "2.0"})"}});
    std::ofstream(folder / "mods/my-own.jar", std::ios::binary) << own;
    // The scan comes after the jar is written, so the two actions below start from a state that
    // already knows the player's own mod.
    ASSERT_TRUE(content::scan_content_inventory(*backend, id()).has_value());
    act("mods/mod-001.jar", "remove");
    act("mods/mod-002.jar", "disable");
    const std::string disabled_id = item_id("mods/mod-002.jar");

    // Read after both actions and before the update, so that the comparison further down allows
    // for exactly one more entry.
    const std::vector<content::Change> history = content::read_content_state(folder)->history;
    const json plan = preview();
    EXPECT_EQ(plan["version"], new_pack.version);
    EXPECT_EQ(plan["name"], "1.1.0");
    // The player has edited one of the pack's configs and added a jar of their own, yet the plan
    // counts a single user file.
    EXPECT_EQ(plan["user_files"], 1);
    EXPECT_EQ(plan["fingerprint"].get<std::string>().size(), 64u);
    // Drops what the constructor's install and the actions sent. Without this the check for zero
    // install-progress events would also count the events of the first install.
    events.clear();
    const auto answer = call("apply_pack_update", apply_args(plan["fingerprint"]));
    ASSERT_TRUE(answer.ok) << error_text(answer);

    // The player's config edit and own mod are untouched; the new config is added.
    EXPECT_EQ(read(folder / "config/sodium-options.json"), R"({"mine":true})");
    EXPECT_EQ(read(folder / "mods/my-own.jar"), own);
    EXPECT_EQ(read(folder / "config/new-option.toml"), "fresh = true\n");
    // The pack's own files follow the new version.
    EXPECT_EQ(read(folder / "mods/mod-000.jar"), new_pack.files[0].body);
    EXPECT_EQ(read(folder / "mods/new-mod.jar"), new_pack.files.back().body);
    EXPECT_FALSE(fs::exists(folder / "mods/mod-005.jar"));
    // A disabled pack mod stays disabled in its new version and held back from verification; a
    // removed one that the new version still ships stays removed and held back.
    EXPECT_FALSE(fs::exists(folder / "mods/mod-002.jar"));
    // The store keeps a jar under its item id and its plain file name. The bytes of mod-002 are
    // the same in both versions, so this shows that the jar is still in the store; the renaming
    // tests cover a disabled jar whose bytes change.
    EXPECT_EQ(read(folder / ".pellix-content/disabled" / disabled_id / "mod-002.jar"),
              new_pack.files[2].body);
    EXPECT_FALSE(fs::exists(folder / "mods/mod-001.jar"));

    const content::State state = content::read_content_state(folder).value();
    // The vectors are compared in order: mod-001 was removed first and mod-002 disabled second.
    // Both kinds of action hold the path back, so preparation does not fetch the jar again.
    EXPECT_EQ(state.suppressed_pack_paths,
              (std::vector<std::string>{"mods/mod-001.jar", "mods/mod-002.jar"}));
    // The command answers with the content state it saved. Dumping and parsing the state brings it
    // to the same json type as the answer before the two are compared.
    EXPECT_TRUE(json::parse(content::content_state_to_json(state).dump()) == answer.json());
    // Gives the end iterator for a path without an item, so the checks below assert that an item
    // was found before they look inside it.
    const auto find = [&](std::string_view path) {
        return std::ranges::find_if(state.items,
                                    [&](const content::Item& item) { return item.path == path; });
    };
    ASSERT_NE(find("mods/my-own.jar"), state.items.end());
    EXPECT_EQ(find("mods/my-own.jar")->source, "local");
    ASSERT_NE(find("mods/mod-002.jar"), state.items.end());
    EXPECT_FALSE(find("mods/mod-002.jar")->enabled);
    EXPECT_EQ(find("mods/mod-005.jar"), state.items.end());
    // Guards the call to back() below, which is undefined on an empty vector.
    ASSERT_FALSE(state.snapshots.empty());
    // The update is one history entry, of the pack as a whole, made at the backend's time.
    std::vector<content::Change> recorded = history;
    // The two empty fields stand for an update that names no single item. The time can be compared
    // exactly because the test reads the same wall_clock that the entry was stamped from.
    recorded.push_back({core::unix_time_or_zero(wall_clock), "pack_update", {}, {}});
    EXPECT_EQ(state.history, recorded);
    const auto& restore = state.snapshots.back();
    EXPECT_EQ(restore.timestamp, core::unix_time_or_zero(wall_clock));
    ASSERT_TRUE(restore.pack.has_value());
    // The restore point names the version the update replaced, which is what an undo has to return
    // to.
    EXPECT_EQ(restore.pack->version_id, old_pack.version);
    // Of the two new files, the override config/new-option.toml is listed as an addition and
    // mods/new-mod.jar is not. The first element of an addition is its path.
    EXPECT_EQ(restore.pack->additions.size(), 1u);
    EXPECT_EQ(restore.pack->additions[0][0], "config/new-option.toml");

    const core::Instance record = core::load_instance(*backend, id()).value();
    EXPECT_EQ(record.version_id, new_pack.version);
    EXPECT_EQ(record.version_name, "1.1.0");
    EXPECT_EQ(record.status, "installed");
    // Both files tell of the old version's preparation. Were they left, the next preparation would
    // find receipts that do not belong to the files now in place.
    for (const char* gone : {"runtime.json", "provider-files.json"})
        EXPECT_FALSE(fs::exists(folder / gone)) << gone;
    EXPECT_EQ(json::parse(read(folder / "pellix-instance.json"))["version_id"], new_pack.version);
    EXPECT_EQ(staging_folders(), std::vector<std::string>{});
    EXPECT_EQ(events.named("content-changed").back().json(), json({{"id", id()}}));
    // The new version is installed into a staging folder first, and that inner install must not
    // show up as an install of its own. The update reports through activity-task instead.
    EXPECT_EQ(events.named("install-progress").size(), 0u);
    EXPECT_EQ(events.named("activity-task").back().json().value("status", ""), "completed");

    // The next preparation checks the new version's files and leaves the disabled and removed mods
    // out.
    ASSERT_TRUE(call("prepare_instance", {{"id", id()}, {"repair", false}}).ok);
    EXPECT_FALSE(fs::exists(folder / "mods/mod-002.jar"));
    EXPECT_FALSE(fs::exists(folder / "mods/mod-001.jar"));
}

// A pack whose mods carry their versions in their file names, installed from the loopback API: two
// plain mods and Sodium, Indium, Lithium and Iris.
Pack renaming_pack() {
    using pellix::testing::fabric_jar;
    Pack pack = pellix::testing::realistic_pack("fabric-loader", "0.15.0", 2);
    // The order of these four pushes matters: renamed_version drops the last file and replaces the
    // three before it by position. The jars carry Fabric metadata, so a mod can be recognised by
    // its id when its file name changes.
    pack.files.push_back({"mods/sodium-fabric-0.5.8+mc1.20.1.jar", fabric_jar("sodium", "0.5.8", "Sodium")});
    pack.files.push_back({"mods/indium-1.0.27.jar", fabric_jar("indium", "1.0.27", "Indium")});
    pack.files.push_back({"mods/lithium-fabric-0.11.1.jar", fabric_jar("lithium", "0.11.1", "Lithium")});
    pack.files.push_back({"mods/iris-1.6.4.jar", fabric_jar("iris", "1.6.4", "Iris")});
    return pack;
}

// Its next version, 1.1.0, published and offered: Sodium, Indium and Lithium renamed with the same
// mod ids, Iris dropped.
Pack renamed_version(pellix::testing::Mirror& mirror, const Pack& old_pack,
                     std::function<void(Pack&)> more = {}) {
    using pellix::testing::fabric_jar;
    // Works on a copy, so old_pack still describes what is installed. The caller gets the new
    // version back to compare file bodies with.
    Pack pack = old_pack;
    pack.version = "NeW00002";
    pack.version_id = "1.1.0";
    pack.files.pop_back();  // iris
    // Positions count from the end, so the number of plain mods in front does not matter. With
    // Iris gone, the last three files are Sodium at -3, Indium at -2 and Lithium at -1.
    pack.files.end()[-3] = {"mods/sodium-fabric-0.5.11+mc1.20.1.jar",
                            fabric_jar("sodium", "0.5.11", "Sodium")};
    pack.files.end()[-2] = {"mods/indium-1.0.28.jar", fabric_jar("indium", "1.0.28", "Indium")};
    pack.files.end()[-1] = {"mods/lithium-fabric-0.11.2.jar", fabric_jar("lithium", "0.11.2", "Lithium")};
    // Runs after the renames and before the pack is published, so what it adds is part of the
    // archive. It may push files, after which -3 to -1 no longer mean Sodium, Indium and Lithium
    // in the returned pack.
    if (more) more(pack);
    publish_pack(mirror, pack);
    // The old version stays in the list beside the new one, with the earlier date, so the update
    // has to pick by date and not just take whatever is offered.
    mirror.put("api.modrinth.com", "/v2/project/" + old_pack.project + "/version",
               json::array({{{"id", pack.version},
                             {"version_number", "1.1.0"},
                             {"version_type", "release"},
                             {"date_published", "2024-02-01T00:00:00Z"}},
                            {{"id", old_pack.version},
                             {"version_number", "1.0.0"},
                             {"version_type", "release"},
                             {"date_published", "2024-01-01T00:00:00Z"}}})
                   .dump());
    return pack;
}

// The renaming pack installed and scanned.
class RenamingPackTest : public ModpackCommandsTest {
  protected:
    RenamingPackTest() {
        publish_pack(mirror, old_pack);
        EXPECT_TRUE(call("install_modpack", install_args(old_pack)).ok);
        EXPECT_TRUE(content::scan_content_inventory(*backend, id).has_value());
    }

    const Pack old_pack = renaming_pack();
    const std::string id = old_pack.project + "-" + old_pack.version;
    const fs::path folder = instances() / id;
};

// Jar names carry the mod's version, so a pack's next version renames most of its mods. The mods
// declare the same ids under the new names: the one the player disabled stays disabled, the one the
// player removed stays removed, and the old names are held back no more, neither a renamed one nor
// one the new version drops.
TEST_F(RenamingPackTest, AModThePackRenamesKeepsThePlayersDisabledOrRemovedState) {
    const auto act = [&](std::string_view path, std::string_view action) {
        const std::vector<std::string> ids{content_item_id(folder, path)};
        ASSERT_TRUE(content::content_action_task(backend, id, ids, action).has_value());
    };
    // Looked up while the old file name still exists. The update changes the item's path, and the
    // id is what ties the renamed jar to the one the player disabled.
    const std::string sodium = content_item_id(folder, "mods/sodium-fabric-0.5.8+mc1.20.1.jar");
    act("mods/sodium-fabric-0.5.8+mc1.20.1.jar", "disable");
    // Iris is disabled here and dropped by the new version, so its held-back path has no successor
    // and must go away.
    act("mods/iris-1.6.4.jar", "disable");
    act("mods/lithium-fabric-0.11.1.jar", "remove");
    // One path for each action: a disabled mod is held back just as a removed one is.
    ASSERT_EQ(content::read_content_state(folder)->suppressed_pack_paths.size(), 3u);

    const Pack new_pack = renamed_version(mirror, old_pack);
    // Previewed after the player's actions and after the new version is published, since a change
    // to either would make the fingerprint stale.
    const std::string fingerprint = update_preview(id, false)["fingerprint"];
    const auto answer = call("apply_pack_update", update_args(id, fingerprint, kUpdateTask));
    ASSERT_TRUE(answer.ok) << error_text(answer);

    const content::State state = content::read_content_state(folder).value();
    const auto item = [&](std::string_view path) {
        return std::ranges::find(state.items, std::string(path), &content::Item::path);
    };
    const auto renamed = item("mods/sodium-fabric-0.5.11+mc1.20.1.jar");
    ASSERT_NE(renamed, state.items.end());
    EXPECT_FALSE(renamed->enabled);
    // The id survives the rename, so the new jar lands in the same folder of the disabled store as
    // the old one did.
    EXPECT_EQ(renamed->id, sodium);
    EXPECT_EQ(read(folder / ".pellix-content/disabled" / sodium / "sodium-fabric-0.5.11+mc1.20.1.jar"),
              new_pack.files.end()[-3].body);
    const auto updated = item("mods/indium-1.0.28.jar");
    ASSERT_NE(updated, state.items.end());
    EXPECT_TRUE(updated->enabled);
    EXPECT_EQ(read(folder / "mods/indium-1.0.28.jar"), new_pack.files.end()[-2].body);
    // None of the old names may remain as an item. The new Lithium name is here too: a removed mod
    // gets no item under its new name, although that name is held back.
    for (const std::string_view gone :
         {"mods/sodium-fabric-0.5.8+mc1.20.1.jar", "mods/indium-1.0.27.jar", "mods/lithium-fabric-0.11.1.jar",
          "mods/lithium-fabric-0.11.2.jar", "mods/iris-1.6.4.jar"})
        EXPECT_EQ(item(gone), state.items.end()) << gone;
    // Comparing the whole folder catches a stray jar, such as an old Indium left beside the new
    // one, that a check by name would miss.
    EXPECT_EQ(entries(folder / "mods"), (std::vector<std::string>{"extra-bundled.jar", "indium-1.0.28.jar",
                                                                  "mod-000.jar", "mod-001.jar"}));
    // The 0.5.8 jar must be gone from the store, or enabling Sodium again could meet two jars
    // under one id.
    EXPECT_EQ(entries(folder / ".pellix-content/disabled" / sodium),
              std::vector<std::string>{"sodium-fabric-0.5.11+mc1.20.1.jar"});
    // Three held-back paths become two. Sodium and Lithium move to their new names and keep the
    // order in which the player acted, which is not alphabetical, and the entry for Iris
    // disappears.
    EXPECT_EQ(state.suppressed_pack_paths, (std::vector<std::string>{"mods/sodium-fabric-0.5.11+mc1.20.1.jar",
                                                                     "mods/lithium-fabric-0.11.2.jar"}));

    // The next preparation checks the new version's files and leaves the disabled and removed mods
    // out.
    const auto prepared = call("prepare_instance", {{"id", id}, {"repair", false}});
    ASSERT_TRUE(prepared.ok) << error_text(prepared);
    EXPECT_FALSE(fs::exists(folder / "mods/sodium-fabric-0.5.11+mc1.20.1.jar"));
    EXPECT_FALSE(fs::exists(folder / "mods/lithium-fabric-0.11.2.jar"));
}

// A step hook that refuses the first rename of a content change and lets the other steps pass. It
// keeps no count of its own, so it stops each change made while it is set, which is how one hook
// fails both the import and the update.
pellix::platform::IoResult<void> fail_first_rename(content::change_testing::ChangeStep step,
                                                   std::size_t index) {
    if (step == content::change_testing::ChangeStep::before_rename && index == 0)
        return std::unexpected(
            pellix::platform::IoError::custom(pellix::platform::IoKind::other, "Injected failure"));
    return {};
}

// Only a change that landed leaves a restore point: after an import and a pack update that both
// fail, the next Undo takes back the last change that did land.
TEST_F(PackUpdateTest, AfterChangesThatFailTheUndoTakesBackTheLastOneThatLanded) {
    ASSERT_TRUE(content::scan_content_inventory(*backend, id()).has_value());
    act("mods/mod-002.jar", "disable");
    const std::string disabled = item_id("mods/mod-002.jar");
    // Taken after the disable, so it already holds the restore point of the change that the undo
    // must find.
    const std::vector<content::Snapshot> points = content::read_content_state(folder)->snapshots;
    // Previewed before the hook is set, so the update below fails on the injected error and not
    // for want of a plan.
    const std::string fingerprint = preview()["fingerprint"];
    // The jar to import lies outside the instance, as a file picked by the player would.
    const pellix::testing::TempDir outside;
    std::ofstream(outside / "own.jar", std::ios::binary) << pellix::testing::fabric_jar("own", "1.0", "Own");
    {
        content::change_testing::set_change_step_hook(fail_first_rename);
        // The hook is set for the whole process. The destructor clears it when the block ends, on
        // an early exit too; left in place, it would also fail the rollback below and changes in
        // later tests.
        struct Unhook {
            ~Unhook() { content::change_testing::set_change_step_hook(nullptr); }
        } unhook;
        const auto imported =
            call("import_content_files", {{"id", id()}, {"paths", {(outside / "own.jar").string()}}});
        EXPECT_FALSE(imported.ok);
        const auto updated = call("apply_pack_update", apply_args(fingerprint));
        EXPECT_FALSE(updated.ok);
    }
    // Whole snapshots are compared, so a point that was added, dropped or altered by either failed
    // change shows up here.
    EXPECT_EQ(content::read_content_state(folder)->snapshots, points);

    // With a leftover point from the import or the update, this call would use that one up and
    // mod-002 would stay disabled.
    const auto undone = call("content_rollback", {{"id", id()}});
    ASSERT_TRUE(undone.ok) << error_text(undone);
    EXPECT_TRUE(fs::exists(folder / "mods/mod-002.jar"));
    EXPECT_FALSE(fs::exists(folder / ".pellix-content/disabled" / disabled / "mod-002.jar"));
    const content::State state = content::read_content_state(folder).value();
    const auto mod = std::ranges::find(state.items, disabled, &content::Item::id);
    ASSERT_NE(mod, state.items.end());
    EXPECT_TRUE(mod->enabled);
    // An undo is itself written to the history, as a new entry after the change it takes back.
    EXPECT_EQ(state.history.back().action, "rollback");
}

// A kill at any step of the update's content change, and a start on the same data folder: the
// instance is wholly 1.0.0 or wholly 1.1.0 (record, metadata, content state, mods, disabled store,
// overrides), and the next preparation keeps it so.
TEST_F(RenamingPackTest, AKilledUpdateComesBackWhollyOneVersion) {
    // mod-001 is the same in both versions. Disabling it puts a jar in the disabled store that has
    // to be there whichever version comes back.
    const std::vector<std::string> unchanged{content_item_id(folder, "mods/mod-001.jar")};
    ASSERT_TRUE(content::content_action_task(backend, id, unchanged, "disable").has_value());
    // Besides the renames and the drop, a mod added, an override changed and one added.
    renamed_version(mirror, old_pack, [](Pack& pack) {
        pack.files.push_back({"mods/new-mod.jar", pellix::testing::fabric_jar("newmod", "1.0", "New Mod")});
        for (auto& entry : pack.entries)
            if (entry.name == "overrides/config/sodium-options.json")
                entry.data = R"({"quality":{"weather":"FANCY"}})";
        pack.entries.push_back({"overrides/config/new-option.toml", "fresh = true\n", true});
    });
    // Previewed once, before the table copies the data folder. The folder is put back from that
    // copy ahead of each kill, so the same fingerprint stays good for each run.
    const std::string fingerprint = update_preview(id, false)["fingerprint"];
    // The first argument is the whole data folder, not just the instance, because the record and
    // the content state must agree after a restart. The table opens its own backends on it through
    // the callback, in this process and in the forked children.
    pellix::testing::modpack_commands::kill_table::expect_kills_leave_one_version(
        data.path() / "Pellix", [this](core::EventSink& sink) { return open_backend(sink); }, options, id,
        folder,
        [&](auto& session) {
            return session.call("apply_pack_update", update_args(id, fingerprint, kUpdateTask));
        });
}

// What the player did beside the pack's own files that the update must take as it finds it: a pack
// mod the content update check recognised on Modrinth, and the player's own jar put where a pack
// mod they disabled lies (both have that path, one enabled, one in the disabled store).
TEST_F(PackUpdateTest, TakesAPackModTheCatalogueRecognisedAndKeepsAJarBesideADisabledOne) {
    ASSERT_TRUE(content::scan_content_inventory(*backend, id()).has_value());
    // The order matters: disabling moves the pack's jar into the store and frees its path, the
    // player's jar then takes that path, and the second scan records both.
    act("mods/mod-003.jar", "disable");
    const std::string disabled_id = item_id("mods/mod-003.jar");
    std::ofstream(folder / "mods/mod-003.jar", std::ios::binary) << "the player's own mod-003";
    content::State state = content::scan_content_inventory(*backend, id()).value();
    for (content::Item& item : state.items) {
        if (item.path != "mods/mod-000.jar") continue;
        // Only the catalogue fields are filled in; source stays as the scan set it, so the item
        // still belongs to the pack. That sets it apart from a mod the player installed from the
        // catalogue, which the update would have to leave alone.
        item.provider = "modrinth";
        item.project = "PrOjEcT0";
        item.provider_version = "VeRsIoN0";
    }
    ASSERT_TRUE(content::write_content_state(folder, state).has_value());

    const auto answer = call("apply_pack_update", apply_args(preview()["fingerprint"]));
    ASSERT_TRUE(answer.ok) << error_text(answer);
    EXPECT_EQ(read(folder / "mods/mod-000.jar"), new_pack.files[0].body);
    EXPECT_EQ(read(folder / "mods/mod-003.jar"), "the player's own mod-003");
    EXPECT_EQ(read(folder / ".pellix-content/disabled" / disabled_id / "mod-003.jar"),
              new_pack.files[3].body);
    state = content::read_content_state(folder).value();
    std::vector<std::pair<std::string, bool>> mod_003;
    for (const content::Item& item : state.items)
        if (item.path == "mods/mod-003.jar") mod_003.emplace_back(item.source, item.enabled);
    // Two items share one path, told apart by source and enabled. The update must replace the
    // pack's disabled copy and leave the player's enabled one as it is.
    EXPECT_EQ(mod_003, (std::vector<std::pair<std::string, bool>>{{"local", true}, {"pack", false}}));
    // The recognised mod is replaced in place. A count of 2 would mean that the update added the
    // new jar beside an item it took for the player's.
    EXPECT_EQ(std::ranges::count(state.items, std::string("mods/mod-000.jar"), &content::Item::path), 1);
}

TEST_F(PackUpdateTest, RefusesAPlanThatChangedSincePreview) {
    const std::string fingerprint = preview()["fingerprint"];
    std::string off_by_one = fingerprint;
    // Changes the last character to one that is sure to differ, '0' to '1' and anything else to
    // '0', so the length stays right and just the value is wrong.
    off_by_one.back() = off_by_one.back() == '0' ? '1' : '0';
    // A jar that appears after the preview changes the plan, so even the fingerprint the preview
    // gave no longer fits.
    std::ofstream(folder / "mods/late.jar", std::ios::binary) << pellix::testing::make_zip(
        {{"fabric.mod.json", R"({"schemaVersion": 1, "id": "late", "version": "1"})"}});
    for (const std::string& offered : {fingerprint, off_by_one}) {
        json args = apply_args(offered);
        // The command runs twice in this loop, so the fixed task id is left out instead of being
        // used for two tasks.
        args.erase("taskId");
        const auto answer = call("apply_pack_update", args);
        EXPECT_EQ(error_text(answer), "content_plan_changed: Review the changed pack update plan");
    }
    // The plan is checked before the archive is fetched. The count covers the whole test, so it
    // also shows that the preview works without downloading the archive.
    EXPECT_EQ(mirror.log.count(new_pack.archive_path()), 0);
    EXPECT_EQ(core::load_instance(*backend, id())->version_id, old_pack.version);
    EXPECT_EQ(events.named("activity-task").back().json().value("status", ""), "failed");
}

// The file handed to the helper is new-mod.jar, which the installed version lacks, so the staged
// install has to download it and the cancel can fall in the middle of the work.
TEST_F(PackUpdateTest, ACancelDuringTheStagedInstallLeavesTheInstanceAsItWas) {
    expect_cancel_midway_leaves_instance(id(), folder, new_pack.file_path(new_pack.files.back()), kUpdateTask,
                                         "cancelled: [cancelled] Operation cancelled");
}

TEST_F(PackUpdateTest, ScanAndPreviewAgreeOnPreReleases) {
    // Modrinth lists the beta first; without pre-releases both the scan and the preview offer 1.1.0.
    auto scan = call("check_modpack_updates", json::object());
    ASSERT_TRUE(scan.ok) << error_text(scan);
    ASSERT_EQ(scan.json().size(), 1u);
    EXPECT_EQ(scan.json()[0]["id"], id());
    EXPECT_EQ(scan.json()[0]["available"], true);
    EXPECT_EQ(scan.json()[0]["latest"]["id"], new_pack.version);
    // The scan stores its finding on the instance's record as well as answering with it.
    EXPECT_TRUE(core::load_instance(*backend, id())->update_available);
    EXPECT_EQ(preview()["version"], new_pack.version);
    // The beta is just an entry in the version list with no archive behind it. That is enough for
    // a preview, but it could not be applied.
    EXPECT_EQ(preview(true)["version"], "BeTa0003");

    // An empty list allows no provider at all; it is not read as "no limit". The next call allows
    // a provider, but not the one this pack comes from.
    EXPECT_EQ(call("check_modpack_updates", {{"allowedProviders", json::array()}}).json(), json::array());
    EXPECT_EQ(call("check_modpack_updates", {{"allowedProviders", {"curseforge"}}}).json(), json::array());
    // Once the newest release is installed there is nothing to offer.
    mirror.put("api.modrinth.com", "/v2/project/" + old_pack.project + "/version",
               json::array({{{"id", old_pack.version},
                             {"version_type", "release"},
                             {"date_published", "2024-01-01T00:00:00Z"}}})
                   .dump());
    scan = call("check_modpack_updates");
    EXPECT_EQ(scan.json()[0]["available"], false);
    // The scan also takes the flag back. It was set by the first scan above, so leaving it alone
    // when nothing is found would keep offering an update.
    EXPECT_FALSE(core::load_instance(*backend, id())->update_available);
    EXPECT_EQ(error_text(call("pack_update_preview", {{"id", id()}, {"beta", false}})),
              "pack_no_update: The compatible pack version is already installed");
}

TEST_F(PackUpdateTest, AnEditSavedWhileTheScanWaitsOnTheNetworkIsKept) {
    // A second pack instance, so that the scan waits on one answer while the other is edited.
    core::Instance second = core::load_instance(*backend, id()).value();
    // Starts as a copy of the first record, so the id, directory and project must all change: the
    // id keeps the records apart, and the project gives the scan a second address to ask.
    second.id = "second";
    second.name = "Second";
    second.project_id = "OtHeR123";
    second.version_id = "OlD00001";
    second.directory = (instances() / "second").string();
    fs::create_directories(instances() / "second");
    ASSERT_TRUE(core::save_instance(*backend, second).has_value());
    mirror.put(
        "api.modrinth.com", "/v2/project/OtHeR123/version",
        json::array(
            {{{"id", "NeW00009"}, {"version_type", "release"}, {"date_published", "2024-05-01T00:00:00Z"}}})
            .dump());

    // Whichever instance the scan asks about first is answered only once the other is renamed.
    std::mutex mutex;
    std::condition_variable changed;
    // The instance whose request is being held, empty until the first request arrives. It is
    // guarded by the mutex, as is answer_now.
    std::string waiting;
    bool answer_now = false;
    // Makes the hook for one instance. If "second" is asked about first, its hook sets waiting and
    // blocks, while the hook of the other finds waiting filled and returns at once. The instance
    // name is copied into the hook, which outlives this call; the rest is captured by reference,
    // so the hooks must be removed before these locals go.
    const auto hold = [&](std::string instance) {
        return [&, instance] {
            std::unique_lock lock(mutex);
            if (!waiting.empty()) return;
            waiting = instance;
            changed.notify_all();
            // Waiting releases the mutex, so the test can read waiting and set answer_now
            // meanwhile. The limit of 30 seconds turns a missing signal into a failed test instead
            // of a hang.
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return answer_now; });
        };
    };
    const std::vector<std::string> paths{"/v2/project/" + old_pack.project + "/version",
                                         "/v2/project/OtHeR123/version"};
    mirror.hook(paths[0], hold(id()));
    mirror.hook(paths[1], hold("second"));
    auto scan = start("check_modpack_updates", json::object());
    std::string edited;
    {
        std::unique_lock lock(mutex);
        // EXPECT is used until the scan has ended: an ASSERT would return from the test while a
        // hook may still be using the locals above.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return !waiting.empty(); }));
        // Picks the instance that is not being held, so the edit falls between the start of the
        // scan and the saving of its results.
        edited = waiting == "second" ? id() : "second";
    }
    json record = json::parse(core::instance_to_json(core::load_instance(*backend, edited).value()).dump());
    record["name"] = "Renamed during the scan";
    record["favorite"] = true;
    // Must finish while the scan is still waiting. An edit that had to wait for the scan would
    // stall here until the hook's limit ran out.
    const auto renamed = call("update_instance", {{"instance", record}});
    {
        // Set under the mutex, so the hook cannot test the flag, miss the change and then go to
        // sleep after the notification.
        std::lock_guard lock(mutex);
        answer_now = true;
    }
    changed.notify_all();
    EXPECT_TRUE(renamed.ok) << error_text(renamed);
    // The scan has to finish before the hooks are taken away and before the record is read, since
    // it saves its flag at the end.
    const auto answer = scan->wait();
    for (const std::string& path : paths)
        mirror.hook(path, nullptr);
    ASSERT_TRUE(answer.ok) << error_text(answer);
    EXPECT_EQ(answer.json().size(), 2u);

    // The scan's flag went onto the edited record, on disk and in the catalogue.
    const core::Instance after = core::load_instance(*backend, edited).value();
    EXPECT_EQ(after.name, "Renamed during the scan");
    EXPECT_TRUE(after.favorite);
    // Name, favorite and flag together show that the scan added its result to the record as it is
    // now. Saving the copy it read at the start would have undone the rename.
    EXPECT_TRUE(after.update_available);
    // The lock is held while the iterator into the catalogue is in use, and it is taken last,
    // after the calls that go through the backend.
    auto state = backend->state.lock();
    const auto catalogued = std::ranges::find(state->instance_catalog, edited, &core::Instance::id);
    ASSERT_NE(catalogued, state->instance_catalog.end());
    EXPECT_EQ(catalogued->name, "Renamed during the scan");
}

TEST_F(PackUpdateTest, APlainInstanceHasNoPackToUpdate) {
    // Copies of the pack's record, project and version included, that name no provider: an imported
    // .mrpack among them, whose files are verified as a Modrinth pack's but which no provider updates.
    for (const std::string_view provider : {"custom", "mrpack", "local", "Modrinth"}) {
        // Keeps the project and version of the real pack, so the provider's name is the one thing
        // that can tell these instances from an updatable one.
        core::Instance plain = core::load_instance(*backend, id()).value();
        plain.id = "plain-" + core::ascii_lower(provider);
        // The capitalised "Modrinth" is refused like the others, so provider names are compared
        // with regard to case.
        plain.provider = std::string(provider);
        plain.directory = (instances() / plain.id).string();
        fs::create_directories(instances() / plain.id);
        ASSERT_TRUE(core::save_instance(*backend, plain).has_value());
        EXPECT_EQ(error_text(call("pack_update_preview", {{"id", plain.id}, {"beta", false}})),
                  "modpack: This instance is not a provider-managed modpack")
            << provider;
    }
    // The scan asks only about the pack itself.
    const auto scan = call("check_modpack_updates", json::object());
    ASSERT_TRUE(scan.ok) << error_text(scan);
    // Five instances exist by now, the pack and four copies, and a single one is answered for.
    ASSERT_EQ(scan.json().size(), 1u);
    EXPECT_EQ(scan.json()[0]["id"], id());
}

TEST_F(PackUpdateTest, AUsersFileWherePackPutsOneStopsTheUpdateUnlessItIsTheSameFile) {
    std::ofstream(folder / "mods/new-mod.jar", std::ios::binary) << "the player's own new-mod";
    // The preview still gives a fingerprint although a file is in the way; the conflict is
    // reported when the update is applied.
    const std::string fingerprint = preview()["fingerprint"];
    const auto before = instance_tree(folder);
    auto answer = call("apply_pack_update", apply_args(fingerprint));
    EXPECT_EQ(error_text(answer), "content_conflict: User content conflicts with updated pack: new-mod");
    EXPECT_EQ(instance_tree(folder), before);
    EXPECT_EQ(core::load_instance(*backend, id())->version_id, old_pack.version);

    // Now the file holds the very bytes the pack would put there, so there is nothing to lose and
    // the update may go on.
    std::ofstream(folder / "mods/new-mod.jar", std::ios::binary | std::ios::trunc)
        << new_pack.files.back().body;
    // The player's file has changed since the first preview, so a new fingerprint is needed. The
    // task id goes because the refused attempt above already used it.
    json args = apply_args(preview()["fingerprint"]);
    args.erase("taskId");
    answer = call("apply_pack_update", args);
    ASSERT_TRUE(answer.ok) << error_text(answer);
    const auto state = content::read_content_state(folder).value();
    const auto own = std::ranges::find_if(
        state.items, [](const content::Item& item) { return item.path == "mods/new-mod.jar"; });
    ASSERT_NE(own, state.items.end());
    // The file stays the player's although the pack ships the same one, and the check below makes
    // sure that the pack's copy is not listed as a second item.
    EXPECT_EQ(own->source, "local");
    EXPECT_EQ(std::ranges::count(state.items, std::string("mods/new-mod.jar"), &content::Item::path), 1);
}

TEST_F(PackUpdateTest, RefusesAVersionForAnotherGameVersionBeforeTouchingTheInstance) {
    // Published again under the same version id, so the version list from the constructor still
    // leads to it. The preview succeeds, and the apply is what refuses the game version.
    new_pack.dependencies["minecraft"] = "1.20.2";
    publish_pack(mirror, new_pack);
    const std::string fingerprint = preview()["fingerprint"];
    const auto before = instance_tree(folder);
    const auto answer = call("apply_pack_update", apply_args(fingerprint));
    EXPECT_EQ(error_text(answer),
              "content_incompatible: Pack update must retain the Minecraft version and provider project");
    EXPECT_EQ(instance_tree(folder), before);
    EXPECT_EQ(staging_folders(), std::vector<std::string>{});
}

// An update refused before it changes anything: the instance and the new version as `arrange`
// leaves them.
class PackUpdateRefusalTest;
// One case of the refusal test: how to set the scene and the exact error expected. PrintTo lets
// GoogleTest show the case by name where it would otherwise print the raw bytes of the struct.
struct RefusedUpdate {
    std::string name;
    void (PackUpdateRefusalTest::*arrange)();
    std::string error;
    friend void PrintTo(const RefusedUpdate& update, std::ostream* out) { *out << update.name; }
};

// The scenes are public because the case table below takes their addresses from outside the class.
// Each one leaves the instance and the published pack ready for a preview.
class PackUpdateRefusalTest : public PackUpdateTest, public ::testing::WithParamInterface<RefusedUpdate> {
  public:
    // The catalogue put a newer mod-004 beside the pack's path, which it holds back since; the
    // pack's next version still ships mod-004 there.
    void a_pack_mod_updated_through_the_catalogue() {
        // The old jar goes first, then the newer one arrives under another name and is recorded by
        // the scan inside from_catalogue.
        fs::remove(folder / "mods/mod-004.jar");
        add_mod("mods/mod-004-2.0.jar", "mod4", "2.0", "Mod Four");
        from_catalogue("mods/mod-004-2.0.jar");
        content::State state = content::read_content_state(folder).value();
        // Read again after from_catalogue has saved, then left as a catalogue update leaves it: no
        // item for the pack's path, and the path held back.
        std::erase_if(state.items, [](const content::Item& item) { return item.path == "mods/mod-004.jar"; });
        state.suppressed_pack_paths.push_back("mods/mod-004.jar");
        ASSERT_TRUE(content::write_content_state(folder, state).has_value());
        // files[4] is mod-004 in the new version too. Its jar declares mod4 1.1, while the player
        // has mod4 2.0 under another name, so the clash is found by mod id and not by path.
        new_pack.files[4].body = pellix::testing::fabric_jar("mod4", "1.1", "Mod Four");
        publish_pack(mirror, new_pack);
    }
    void the_same_mod_from_the_catalogue_under_another_name() {
        add_mod("mods/newmod-fabric.jar", "newmod", "1.0", "New Mod");
        from_catalogue("mods/newmod-fabric.jar");
        ship_new_mod();
    }
    // Like the scene before it, but without the catalogue fields: a jar the player copied in by
    // hand must block the update in the same way.
    void the_same_mod_added_by_hand_under_another_name() {
        add_mod("mods/my-newmod.jar", "newmod", "1.0", "New Mod");
        ship_new_mod();
    }
    void a_folder_where_the_pack_puts_a_mod() {
        // A folder takes the exact path of the pack's new jar. The file inside it is the player's,
        // so the update may not clear the folder away to make room.
        fs::create_directories(folder / "mods/new-mod.jar");
        std::ofstream(folder / "mods/new-mod.jar/notes.txt") << "the player's";
    }
    void a_version_for_another_loader() {
        // Minecraft stays at 1.20.1, so the check of the game version passes and the refusal comes
        // from the loader alone.
        new_pack.dependencies = {{"minecraft", "1.20.1"}, {"quilt-loader", "0.23.0"}};
        publish_pack(mirror, new_pack);
    }

  protected:
    void add_mod(std::string_view path, std::string_view mod_id, std::string_view version,
                 std::string_view name) {
        std::ofstream(folder / path, std::ios::binary) << pellix::testing::fabric_jar(mod_id, version, name);
    }
    // Makes the file at `path` an item installed from the catalogue, as a provider install records it.
    void from_catalogue(std::string_view path) {
        // The jar must be on disk before this is called, because the scan is what creates its
        // item; a path without an item changes nothing. Setting source besides provider marks the
        // mod as the player's choice and not the pack's.
        content::State state = content::scan_content_inventory(*backend, id()).value();
        for (content::Item& item : state.items) {
            if (item.path != path) continue;
            item.provider = "modrinth";
            item.source = "modrinth";
            item.project = "CaTaLoG1";
            item.provider_version = "VeRsIoN1";
        }
        ASSERT_TRUE(content::write_content_state(folder, state).has_value());
    }
    // The new version's new-mod.jar declares the mod id "newmod".
    void ship_new_mod() {
        // Replaces the plain pattern bytes of new-mod.jar with a jar that has mod metadata,
        // without which there would be no mod id to clash with.
        new_pack.files.back().body = pellix::testing::fabric_jar("newmod", "1.1", "New Mod");
        publish_pack(mirror, new_pack);
    }
};

TEST_P(PackUpdateRefusalTest, LeavesTheInstanceAsItWas) {
    (this->*GetParam().arrange)();
    // Taken after the scene is set, so the fingerprint fits and the refusal comes from the scene
    // and not from a plan that changed.
    const std::string fingerprint = preview()["fingerprint"];
    // The tree and the record are read after the preview, so any difference found below was made
    // by the update itself.
    const auto before = instance_tree(folder);
    const core::Instance record = core::load_instance(*backend, id()).value();
    const auto answer = call("apply_pack_update", apply_args(fingerprint));
    EXPECT_EQ(error_text(answer), GetParam().error);
    EXPECT_EQ(instance_tree(folder), before);
    EXPECT_EQ(core::load_instance(*backend, id()).value(), record);
    EXPECT_EQ(staging_folders(), std::vector<std::string>{});
    EXPECT_EQ(events.named("activity-task").back().json().value("status", ""), "failed");
}

// The error texts are matched in full, and the last argument names each test after its case, so
// the names must be unique and hold letters and digits alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackUpdateRefusalTest,
    ::testing::Values(
        RefusedUpdate{"APackModUpdatedThroughTheCatalogue",
                      &PackUpdateRefusalTest::a_pack_mod_updated_through_the_catalogue,
                      "content_duplicate: Mod Four conflicts with Mod Four 2.0 (mod4)"},
        RefusedUpdate{"TheSameModFromTheCatalogueUnderAnotherName",
                      &PackUpdateRefusalTest::the_same_mod_from_the_catalogue_under_another_name,
                      "content_duplicate: New Mod conflicts with New Mod 1.0 (newmod)"},
        RefusedUpdate{"TheSameModAddedByHandUnderAnotherName",
                      &PackUpdateRefusalTest::the_same_mod_added_by_hand_under_another_name,
                      "content_duplicate: New Mod conflicts with New Mod 1.0 (newmod)"},
        RefusedUpdate{"AFolderWhereThePackPutsAMod",
                      &PackUpdateRefusalTest::a_folder_where_the_pack_puts_a_mod,
                      "content_conflict: new-mod: a different file already occupies mods/new-mod.jar"},
        RefusedUpdate{"AVersionForAnotherLoader", &PackUpdateRefusalTest::a_version_for_another_loader,
                      "content_incompatible: Pack update changes the loader"}),
    [](const ::testing::TestParamInfo<RefusedUpdate>& info) { return info.param.name; });

TEST_F(PackUpdateTest, AnOverrideThatCannotBePlacedLeavesTheOldVersionWhole) {
    // The new version adds an override below "newdir", where the player keeps a file: the override
    // cannot be placed, and nothing of the new version lands.
    new_pack.entries.push_back({"overrides/newdir/x.toml", "x = 1\n", true});
    publish_pack(mirror, new_pack);
    // A plain file named newdir means that no folder can be made there for newdir/x.toml,
    // whichever way the update tries to place it.
    std::ofstream(folder / "newdir") << "a file of the player's";
    const std::string fingerprint = preview()["fingerprint"];
    // The update keeps a copy of the old metadata for its restore point. The text is read now so
    // that its hash can be used below to look for such a copy left behind.
    const std::string identity = read(folder / "pellix-instance.json");
    const content::State before = content::read_content_state(folder).value();
    const auto answer = call("apply_pack_update", apply_args(fingerprint));
    EXPECT_EQ(error_text(answer), "filesystem: Not a directory (os error 20)");
    // No history entry tells of an update that did not land, and no restore point or stored copy
    // is left of one.
    const content::State after = content::read_content_state(folder).value();
    EXPECT_EQ(after.history, before.history);
    EXPECT_EQ(after.snapshots, before.snapshots);
    // Stored copies are found by the SHA-512 of their content, so the old text is enough to ask
    // whether one exists.
    EXPECT_FALSE(content::has_blob(folder, pellix::testing::sha512_hex(identity)));
    EXPECT_EQ(read(folder / "pellix-instance.json"), identity);
    // mod-000 would have been replaced, mod-005 removed and new-mod.jar added, so these checks
    // cover each way in which the update touches a mod.
    EXPECT_EQ(read(folder / "mods/mod-000.jar"), old_pack.files[0].body);
    EXPECT_EQ(read(folder / "mods/mod-005.jar"), old_pack.files[5].body);
    EXPECT_FALSE(fs::exists(folder / "mods/new-mod.jar"));
    EXPECT_FALSE(fs::exists(folder / "config/new-option.toml"));
    EXPECT_EQ(read(folder / "newdir"), "a file of the player's");
    EXPECT_EQ(core::load_instance(*backend, id())->version_id, old_pack.version);
    EXPECT_EQ(staging_folders(), std::vector<std::string>{});
    EXPECT_EQ(events.named("activity-task").back().json().value("status", ""), "failed");
}

}  // namespace

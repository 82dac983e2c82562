/*
 * Tests restore points: what a content change saves, how a rollback puts it back, and what a
 * change that fails or dies halfway leaves. A fixture builds an instance with known mods and runs
 * actions on it; tests compare its files and the state in content.json before and after. Hooks
 * called at the steps of a change make it fail or end a forked child, and recovery or the next
 * scan has to repair the result. Later tests cover the pruning of stored copies, a file that
 * changed before it was saved, and the limited history.
 */
#include "content/snapshots.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "content/actions.h"
#include "content/blobs.h"
#include "content/change.h"
#include "content/change_testing.h"
#include "content/history.h"
#include "content/inventory.h"
#include "content_fixture.h"
#include "support/digest.h"
#include "support/tree_snapshot.h"
#include "support/zip_writer.h"

namespace pellix::content {
namespace {

namespace fs = std::filesystem;
using change_testing::ChangeStep;
using pellix::testing::ContentInstance;
using pellix::testing::make_zip;
using pellix::testing::read_file;

using pellix::testing::fabric_jar;
using pellix::testing::sha512_hex;

// The instance's content files and what they hold: everything but the launcher's own records and
// the blob store, folders left out.
std::map<std::string, std::string> content_files(const fs::path& folder) {
    // Records and stored copies can change with an action and its rollback, so including them
    // would make a comparison fail even with the mods back in place. A file left in a
    // `.pellix-content/change-` folder is not filtered out and does show up as a difference.
    std::map<std::string, std::string> files;
    for (const auto& [relative, entry] : pellix::testing::snapshot_tree(folder)) {
        if (entry == "dir" || relative.starts_with(".pellix-content/blobs") || relative == "content.json" ||
            relative == "instance.json" || relative == ".pellix-content/inventory.json")
            continue;
        files.emplace(relative, entry);
    }
    return files;
}

// The result refers into `state` and lives only as long as that does. From a temporary state, copy
// the item within the same statement, as the refusal test does with alpha. A missing name throws,
// which ends the test.
const Item& named(const State& state, std::string_view name) {
    for (const Item& item : state.items)
        if (item.name == name) return item;
    throw std::runtime_error("no item " + std::string(name));
}

std::vector<std::string> ids_of(const State& state, std::initializer_list<std::string_view> names) {
    std::vector<std::string> ids;
    for (std::string_view name : names)
        ids.push_back(named(state, name).id);
    return ids;
}

// An instance with three mods and a resource pack, scanned once.
struct Mods : ContentInstance {
    State scanned;
    Mods() {
        put("mods/alpha.jar", fabric_jar("alpha"));
        put("mods/beta.jar", fabric_jar("beta"));
        put("mods/gamma.jar", fabric_jar("gamma"));
        put("resourcepacks/look.zip", make_zip({{"pack.mcmeta", R"({"pack": {"pack_format": 15}})"}}));
        scanned = scan_content_inventory(*backend, "pack").value();
    }

    State act(std::initializer_list<std::string_view> names, std::string_view action) {
        const auto ids = ids_of(read_content_state(folder).value(), names);
        auto state = content_action_task(backend, "pack", ids, action);
        EXPECT_TRUE(state.has_value()) << action << ": " << state.error().message;
        return state.value_or(State{});
    }
};

// The steps the hook fails.
struct Failure {
    ChangeStep step;
    std::size_t index;
};
std::vector<Failure> g_failures;
// A step fails only when both its kind and its index match an entry. With the list empty every
// step passes, even while the hook is set.
platform::IoResult<void> fail_step(ChangeStep step, std::size_t index) {
    for (const Failure& failure : g_failures)
        if (failure.step == step && failure.index == index)
            return std::unexpected(platform::IoError::custom(platform::IoKind::other, "Injected failure"));
    return {};
}

// The hook is global, so it has to go even when an ASSERT leaves the test early. The destructor
// sees to that and empties the failure list for the next test.
struct HookGuard {
    explicit HookGuard(change_testing::ChangeStepHook hook) { change_testing::set_change_step_hook(hook); }
    ~HookGuard() {
        change_testing::set_change_step_hook(nullptr);
        g_failures.clear();
    }
};

TEST(ContentSnapshots, RollbackRestoresDisabledAndRemovedFilesByteForByte) {
    Mods fx;
    // Gamma starts out disabled so that the state to restore has a file in the disabled store as
    // well as files in mods/. This action makes a restore point too, which the three rollbacks
    // below must leave in place.
    fx.act({"gamma"}, "disable");
    const auto before = content_files(fx.folder);
    const State kept = read_content_state(fx.folder).value();
    ASSERT_TRUE(
        before.contains(fmt::format(".pellix-content/disabled/{}/gamma.jar", named(kept, "gamma").id)));

    // Three actions add three restore points, and the rollbacks take them newest first: gamma is
    // disabled again, beta enabled again, alpha put back last. That is why the final history entry
    // names alpha.
    fx.act({"alpha"}, "remove");
    fx.act({"beta"}, "disable");
    fx.act({"gamma"}, "enable");
    ASSERT_NE(content_files(fx.folder), before);

    ASSERT_TRUE(content_rollback_task(fx.backend, "pack").has_value());
    ASSERT_TRUE(content_rollback_task(fx.backend, "pack").has_value());
    const auto restored = content_rollback_task(fx.backend, "pack");
    ASSERT_TRUE(restored.has_value()) << restored.error().message;
    EXPECT_EQ(content_files(fx.folder), before);
    EXPECT_EQ(restored->items, kept.items);
    EXPECT_EQ(restored->snapshots.size(), kept.snapshots.size()) << "each rollback uses up its restore point";
    EXPECT_EQ(restored->history.back().action, "rollback");
    EXPECT_EQ(restored->history.back().names, std::vector<std::string>{"alpha"});
    EXPECT_EQ(read_content_state(fx.folder).value(), *restored);
    EXPECT_FALSE(fs::exists(fx.folder / kChangeJournal));
    EXPECT_EQ(fx.backend->state.lock()->activity.back().kind, "content_rollback");
}

TEST(ContentSnapshots, RollbackRefusesBeforeChangingAnything) {
    struct Case {
        std::string_view name;
        std::string_view code;
        std::string_view message;
        void (*spoil)(Mods& fx, const Item& alpha);
    };
    const std::array<Case, 5> cases{{
        {"no restore point", "content_snapshot", "No content snapshot available",
         [](Mods& fx, const Item&) {
             State state = read_content_state(fx.folder).value();
             state.snapshots.clear();
             ASSERT_TRUE(write_content_state(fx.folder, state).has_value());
         }},
        {"stored copy gone", "content_snapshot",
         "Snapshot file is unavailable; current files were not changed",
         [](Mods& fx, const Item& alpha) { fs::remove(fx.folder / blob_relative_path(alpha.hash)); }},
        {"stored copy damaged", "checksum", "Snapshot file is damaged; current files were not changed",
         [](Mods& fx, const Item& alpha) { fx.put(blob_relative_path(alpha.hash), "rotten"); }},
        {"tracked file edited", "content_conflict", "A tracked file changed outside Pellix; rescan first",
         [](Mods& fx, const Item& alpha) {
             fx.put(fmt::format(".pellix-content/disabled/{}/alpha.jar", alpha.id), "edited");
         }},
        {"stranger at the destination", "content_conflict", "Rollback destination contains an unknown file",
         [](Mods& fx, const Item&) { fx.put("mods/alpha.jar", "someone else's"); }},
    }};
    for (const Case& c : cases) {
        Mods fx;
        // Sets up a rollback that has all it needs: a restore point, a stored copy of alpha, its
        // tracked file in the disabled store and a free place in mods/. The spoiling below breaks
        // one of these, so the refusal can be put down to that one thing.
        fx.act({"alpha"}, "disable");
        const Item alpha = named(read_content_state(fx.folder).value(), "alpha");
        c.spoil(fx, alpha);
        // Taken after the spoiling, so the comparison shows what the refused rollback did and not
        // the damage made here. content.json is compared as text because content_files leaves it
        // out.
        const auto files = content_files(fx.folder);
        const std::string json = read_file(fx.folder / "content.json");

        const auto restored = rollback_content_snapshot(*fx.backend, "pack");
        ASSERT_FALSE(restored.has_value()) << c.name;
        EXPECT_EQ(restored.error().code, c.code) << c.name;
        EXPECT_EQ(restored.error().message, c.message) << c.name;
        EXPECT_EQ(content_files(fx.folder), files) << c.name;
        EXPECT_EQ(read_file(fx.folder / "content.json"), json) << c.name;
    }
}

TEST(ContentSnapshots, RollbackWhoseUndoFailsNamesWhereTheFilesAre) {
    Mods fx;
    fx.act({"alpha", "beta"}, "disable");
    const State disabled = read_content_state(fx.folder).value();
    const auto before = content_files(fx.folder);
    // The renames: both disabled files aside, then both back into mods/. The last fails, and so
    // does putting the disabled files back.
    HookGuard hook(fail_step);
    // Counting from 0, renames 0 and 1 are the moves aside and 2 and 3 the moves into mods/, so
    // index 3 is the last. Undo 0 and 1 fail for the two files set aside, which leaves them in the
    // recovery folder.
    g_failures = {{ChangeStep::before_rename, 3}, {ChangeStep::before_undo, 0}, {ChangeStep::before_undo, 1}};
    const auto restored = rollback_content_snapshot(*fx.backend, "pack");
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error().code, "content_recovery");
    const std::string prefix = "Recovery files preserved at ";
    ASSERT_TRUE(restored.error().message.starts_with(prefix)) << restored.error().message;
    const fs::path kept = restored.error().message.substr(prefix.size());
    std::vector<std::string> held;
    for (const auto& entry : fs::directory_iterator(kept))
        held.push_back(read_file(entry.path()));
    for (std::string_view name : {"alpha", "beta"}) {
        const fs::path place = fx.folder / item_file_path(named(disabled, name));
        EXPECT_FALSE(fs::exists(place)) << name;
        // The tree listing puts six characters before a file's bytes; they are cut off to compare
        // with the raw content. Only bytes are looked for, whatever the files are called in the
        // recovery folder.
        EXPECT_NE(std::ranges::find(held, before.at(place.lexically_relative(fx.folder).string()).substr(6)),
                  held.end())
            << name << "'s file waits in " << kept;
    }

    // Once the file system lets it, the next change puts the files back first.
    g_failures.clear();
    // The hook is still set but has no failures listed, so the steps of the recovery pass. It
    // leads back to the state before the rollback, not to the one the rollback was after.
    ASSERT_TRUE(recover_content_change(*fx.backend, "pack", fx.folder).has_value());
    EXPECT_EQ(content_files(fx.folder), before);
    EXPECT_EQ(read_content_state(fx.folder).value(), disabled);
    EXPECT_FALSE(fs::exists(kept));
}

TEST(ContentSnapshots, RollbackOfAPackUpdateBringsBackThePackFilesAndVersion) {
    ContentInstance fx;
    const std::string old_index = R"({"versionId": "v1"})";
    fx.put(blob_relative_path(sha512_hex(old_index)), old_index);
    fx.put("modrinth.index.json", R"({"versionId": "v2"})");
    fx.put("loader.json", "{}");
    fx.put("config/added.toml", "added by v2");
    fx.put("config/own.toml", "the user's");
    State state;
    Snapshot snapshot;
    snapshot.id = "s";
    snapshot.action = "pack_update";
    snapshot.pack = PackSnapshot{"v1", "1.0", "0.14.0", {}, {}};
    // A hash means the file existed before the update and is brought back from its stored copy; no
    // value means it did not exist, so the rollback deletes it. Here modrinth.index.json returns
    // to v1 and loader.json goes.
    snapshot.pack->metadata = {{"modrinth.index.json", sha512_hex(old_index)}, {"loader.json", std::nullopt}};
    // Files the update brought in, each with the hash of its bytes; the rollback deletes them.
    // config/own.toml is in neither list and so must stay as it is.
    snapshot.pack->additions = {{"config/added.toml", sha512_hex("added by v2")}};
    state.snapshots.push_back(snapshot);
    ASSERT_TRUE(write_content_state(fx.folder, state).has_value());

    const auto restored = rollback_content_snapshot(*fx.backend, "pack");
    ASSERT_TRUE(restored.has_value()) << restored.error().message;
    EXPECT_EQ(read_file(fx.folder / "modrinth.index.json"), old_index);
    EXPECT_FALSE(fs::exists(fx.folder / "loader.json"));
    EXPECT_FALSE(fs::exists(fx.folder / "config/added.toml"));
    EXPECT_EQ(read_file(fx.folder / "config/own.toml"), "the user's");
    const core::Instance record = core::load_instance(*fx.backend, "pack").value();
    EXPECT_EQ(record.version_id, "v1");
    EXPECT_EQ(record.version_name, "1.0");
    EXPECT_EQ(record.loader_version, "0.14.0");

    // The restore point is used up, and with it its stored copies.
    EXPECT_TRUE(restored->snapshots.empty());
    EXPECT_FALSE(has_blob(fx.folder, sha512_hex(old_index)));

    // A restore point may not name files outside the pack's reach.
    fx.put(blob_relative_path(sha512_hex(old_index)), old_index);
    // Only the path can be the reason for the refusal: the stored index, deleted by the first
    // rollback, has been put back above, and the file in the world gets just the bytes that match
    // this hash.
    snapshot.pack->additions = {{"saves/world/level.dat", sha512_hex("x")}};
    state.snapshots = {snapshot};
    ASSERT_TRUE(write_content_state(fx.folder, state).has_value());
    fx.put("saves/world/level.dat", "x");
    const auto refused = rollback_content_snapshot(*fx.backend, "pack");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "unsafe_path");
    EXPECT_EQ(read_file(fx.folder / "saves/world/level.dat"), "x");
}

// Where the child dies, and which side the change must land on afterwards.
ChangeStep g_kill_step = ChangeStep::journal_written;
std::size_t g_kill_index = 0;
// _exit ends the process on the spot, without destructors or exit handlers, so nothing of the
// change is tidied up. Status 0 says the step was reached; the child exits with 3 when the action
// returns without meeting it, and the parent then fails the case.
platform::IoResult<void> kill_at_step(ChangeStep step, std::size_t index) {
    if (step == g_kill_step && index == g_kill_index) ::_exit(0);
    return {};
}

TEST(ContentSnapshots, AKilledChangeLandsWholeOrNotAtAll) {
    struct Case {
        std::string_view name;
        ChangeStep step;
        std::size_t index;
        // Writing content.json is the turning point. With both files moved but the record not yet
        // written, recovery still goes back; once it is written, the change stands.
        bool lands;
    };
    // The change disables alpha and beta: two renames into the disabled store.
    for (const Case& c : std::array<Case, 5>{{
             {"journal written", ChangeStep::journal_written, 0, false},
             {"first rename next", ChangeStep::before_rename, 0, false},
             {"one file moved", ChangeStep::before_rename, 1, false},
             {"every file moved", ChangeStep::before_commit, 0, false},
             {"content.json written", ChangeStep::committed, 0, true},
         }}) {
        Mods fx;
        fx.act({"gamma"}, "disable");
        const auto old_files = content_files(fx.folder);
        const State old_state = read_content_state(fx.folder).value();
        const auto ids = ids_of(old_state, {"alpha", "beta"});
        // The child works on its own copy of memory, so the step it chooses and the hook it sets
        // do not reach the parent, whose later scan runs without a hook. The files on disk are
        // shared and carry the halfway state over.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_kill_step = c.step;
            g_kill_index = c.index;
            change_testing::set_change_step_hook(kill_at_step);
            (void)content_action_task(fx.backend, "pack", ids, "disable");
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;

        // The next scan finishes or undoes what the kill left before it looks at the files.
        const auto scanned = scan_content_inventory(*fx.backend, "pack");
        ASSERT_TRUE(scanned.has_value()) << c.name;
        const State after = read_content_state(fx.folder).value();
        EXPECT_EQ(scanned->items, after.items) << c.name;
        // Whichever side the change landed on, each recorded item needs a real file at the place
        // its state gives.
        for (const Item& item : after.items)
            EXPECT_TRUE(fs::is_regular_file(fx.folder / item_file_path(item))) << c.name << ": " << item.name;
        if (c.lands) {
            EXPECT_FALSE(named(after, "alpha").enabled) << c.name;
            EXPECT_FALSE(named(after, "beta").enabled) << c.name;
            EXPECT_FALSE(fs::exists(fx.folder / "mods/alpha.jar")) << c.name;
        } else {
            EXPECT_EQ(content_files(fx.folder), old_files) << c.name;
            EXPECT_EQ(after.items, old_state.items) << c.name;
        }
        EXPECT_FALSE(fs::exists(fx.folder / kChangeJournal)) << c.name;
        // Anything named like this counts as a leftover, even an empty folder, which content_files
        // would miss.
        for (const auto& entry : fs::directory_iterator(fx.folder / ".pellix-content"))
            EXPECT_FALSE(entry.path().filename().string().starts_with("change-")) << c.name;
    }
}

TEST(ContentSnapshots, PruningKeepsWhatTheSettingsAllowAndOnlyUnreferencedBlobsGo) {
    ContentInstance fx;
    State state;
    std::vector<std::string> hashes;
    for (int i = 0; i < 4; ++i) {
        const std::string bytes = fmt::format("file {}", i);
        hashes.push_back(sha512_hex(bytes));
        fx.put(blob_relative_path(hashes.back()), bytes);
        Snapshot snapshot;
        snapshot.id = fmt::format("s{}", i);
        Item item;
        item.hash = hashes.back();
        snapshot.items = {item};
        state.snapshots.push_back(snapshot);
    }
    // The newest restore point also keeps the oldest file, through its pack part.
    state.snapshots[3].pack = PackSnapshot{};
    state.snapshots[3].pack->metadata["modrinth.index.json"] = hashes[0];
    const std::string stranger = sha512_hex("not referenced");
    fx.put(blob_relative_path(stranger), "not referenced");
    fx.put(".pellix-content/blobs/notes.txt", "the user's");
    fx.put(".pellix-content/blobs/.pellix-0b6f1c2e-7d7a-4a53-9d55-3f0c6a3e9a01.part", "half");
    // A folder under a name that a blob could have: pruning must leave it alone, as it does the
    // notes, while the half-written .part file goes.
    fs::create_directories(fx.folder / blob_relative_path(sha512_hex("a folder")));
    ASSERT_TRUE(write_content_state(fx.folder, state).has_value());

    // What a content change does with the restore points once it has landed.
    const auto prune = [&] {
        // Pruning comes first because the hashes in use are taken from the shortened list. The
        // other way round, copies used only by dropped restore points would stay.
        prune_snapshot_list(state, core::current_settings(*fx.backend));
        return delete_unreferenced_blobs(fx.folder, referenced_blobs(state));
    };
    // Two may stay, so s0 and s1 go. Copies 2 and 3 are held by s2 and s3, copy 0 by the pack part
    // of s3 although its own restore point is gone, and copy 1 by nothing.
    fx.backend->state.lock()->settings.backup_retention = 2;
    ASSERT_TRUE(prune().has_value());
    EXPECT_EQ(state.snapshots.size(), 2u);
    EXPECT_EQ(state.snapshots.front().id, "s2");
    const auto present = [&](std::string_view hash) {
        return fs::exists(fx.folder / blob_relative_path(hash));
    };
    EXPECT_TRUE(present(hashes[0]));
    EXPECT_FALSE(present(hashes[1]));
    EXPECT_TRUE(present(hashes[2]));
    EXPECT_TRUE(present(hashes[3]));
    EXPECT_FALSE(present(stranger));
    EXPECT_TRUE(fs::exists(fx.folder / ".pellix-content/blobs/notes.txt"));
    EXPECT_TRUE(fs::is_directory(fx.folder / blob_relative_path(sha512_hex("a folder"))));
    EXPECT_FALSE(
        fs::exists(fx.folder / ".pellix-content/blobs/.pellix-0b6f1c2e-7d7a-4a53-9d55-3f0c6a3e9a01.part"));

    // With backups off no restore point is kept, although the retention is still 2, so copy 0
    // loses its last holder too.
    fx.backend->state.lock()->settings.backup_before_changes = false;
    ASSERT_TRUE(prune().has_value());
    EXPECT_TRUE(state.snapshots.empty());
    for (const std::string& hash : hashes)
        EXPECT_FALSE(present(hash));
}

TEST(ContentSnapshots, SavingRefusesAFileThatNoLongerHasItsHash) {
    Mods fx;
    const State state = read_content_state(fx.folder).value();
    // The state read above still has the old hash of beta.jar, and without a new scan the two no
    // longer match when the snapshot is made.
    fx.put("mods/beta.jar", "changed under us");
    const auto saved = make_content_snapshot(fx.folder, state, "disable");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().code, "checksum");
    EXPECT_EQ(saved.error().message, "Content changed while saving snapshot");
    EXPECT_FALSE(has_blob(fx.folder, named(state, "beta").hash)) << "no copy under a hash it does not have";
    for (const auto& entry : fs::directory_iterator(fx.folder / kBlobFolder))
        EXPECT_TRUE(is_blob_name(entry.path().filename().string())) << entry.path();
}

TEST(ContentHistory, KeepsTheNewestFiftyAndAddsAFeedEntry) {
    ContentInstance fx;
    State state;
    Item item;
    item.id = "i";
    item.name = "Sodium";
    // Entries a0 to a54 make 55; the oldest five fall out, so a5 is at the front and 50 remain.
    for (int i = 0; i < 55; ++i)
        append_content_change(state, fmt::format("a{}", i), std::span(&item, 1),
                              static_cast<std::uint64_t>(i));
    ASSERT_EQ(state.history.size(), kHistoryLimit);
    EXPECT_EQ(state.history.front().action, "a5");
    EXPECT_EQ(state.history.back().action, "a54");

    append_content_change(state, "enable", std::span(&item, 1), 1'700'000'000);
    ASSERT_TRUE(push_content_activity(*fx.backend, "pack", state.history.back()).has_value());
    EXPECT_EQ(state.history.size(), kHistoryLimit);
    EXPECT_EQ(state.history.back(), (Change{1'700'000'000, "enable", {"Sodium"}, {"i"}}));
    const core::Activity entry = fx.backend->state.lock()->activity.back();
    // The feed's kind is the action with `content_` before it, while the history keeps the bare
    // action.
    EXPECT_EQ(entry.kind, "content_enable");
    EXPECT_EQ(entry.message, "Enabled Sodium");
    EXPECT_EQ(entry.instance, "pack");
}

}  // namespace
}  // namespace pellix::content

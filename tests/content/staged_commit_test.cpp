/*
 * Tests the step that moves staged files into an instance and records them. Helpers write a file
 * into the staging folder together with the item describing it, scan the instance, and commit
 * against the state the scan returned. The tests cover an update that replaces an older version,
 * refusals to overwrite files from elsewhere, a rename that fails with and without a working undo,
 * and trouble that comes only after the files have landed. A global hook with a flag provides the
 * rename failures.
 */
#include "content/staged_commit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "content/change_testing.h"
#include "content/content_fixture.h"
#include "content/inventory.h"
#include "content/snapshots.h"
#include "core/uuid.h"
#include "support/digest.h"
#include "support/mod_jars.h"
#include "support/tree_snapshot.h"

namespace pellix::content {
namespace {

namespace fs = std::filesystem;
using content::change_testing::ChangeStep;
using testing::fabric_jar;

// A staged file under .pellix-content/staging of the instance, and the item it becomes.
StagedContentFile stage(testing::ContentInstance& fx, std::string_view name, const std::string& bytes,
                        std::string_view project, std::string_view version) {
    // Each call gives the item a new id, so two versions of one mod differ in it and share project
    // and mod id. The update test still expects a single item at the end, so the replacement
    // cannot hang on equal ids.
    const fs::path staged = fx.put(fmt::format(".pellix-content/staging/run/{}", name), bytes);
    Item item;
    item.provider = "modrinth";
    item.source = "modrinth";
    item.id = core::new_uuid_v4();
    item.name = std::string(project);
    item.version = std::string(version);
    item.kind = core::ContentKind::mod;
    item.path = fmt::format("mods/{}", name);
    item.hash = testing::sha512_of(bytes);
    item.size = bytes.size();
    item.project = std::string(project);
    item.provider_version = std::string(version);
    item.mod_ids = {std::string(project)};
    item.pellix_managed = true;
    return {item, staged};
}

core::Result<content::State> commit(testing::ContentInstance& fx, std::vector<StagedContentFile> staged) {
    // The commit works against the state it is given, so that state is scanned just before. The
    // staged files already exist by then, as the caller's arguments are evaluated first.
    auto state = content::scan_content_inventory(*fx.backend, "pack");
    EXPECT_TRUE(state.has_value()) << state.error().message;
    return commit_staged_content(*fx.backend, "pack", *state, std::move(staged), std::nullopt);
}

TEST(CommitStagedContent, AnUpdateReplacesTheOldFileAndNamesBothVersions) {
    testing::ContentInstance fx;
    ASSERT_TRUE(commit(fx, {stage(fx, "lib-1.jar", fabric_jar("lib", "1"), "lib", "1")}).has_value());
    // lib-2.jar goes to another path than lib-1.jar, so the old file would stay if the commit only
    // put the new one in place.
    const auto updated = commit(fx, {stage(fx, "lib-2.jar", fabric_jar("lib", "2"), "lib", "2")});
    ASSERT_TRUE(updated.has_value()) << updated.error().message;
    ASSERT_EQ(updated->items.size(), 1u);
    EXPECT_FALSE(fs::exists(fx.folder / "mods/lib-1.jar"));
    EXPECT_EQ(testing::read_file(fx.folder / "mods/lib-2.jar"), fabric_jar("lib", "2"));
    EXPECT_EQ(updated->history.back().action, "update");
    EXPECT_EQ(updated->history.back().names, std::vector<std::string>{"lib: 1 \u2192 2"});
    EXPECT_EQ(content::read_content_state(fx.folder).value(), *updated);
}

TEST(CommitStagedContent, RefusesToReplaceAFileItDoesNotOwn) {
    struct Case {
        std::string_view name;
        std::string_view existing;  // what is at mods/mod.jar first
        std::string_view message;
    };
    for (const Case& c : std::vector<Case>{
             {"untracked file", "untracked", "mod: a different file already occupies mods/mod.jar"},
             {"hand-added file", "local",
              "mod would replace the local file for other (mods/mod.jar); remove it explicitly first"},
         }) {
        testing::ContentInstance fx;
        if (c.existing == "untracked") {
            fx.put("mods/mod.jar", fabric_jar("other"));
        } else {
            fx.put("mods/mod.jar", fabric_jar("other"));
            // The scan records the file as a local item. That is what sets this case apart: the
            // same bytes at the same path are refused with another message.
            ASSERT_TRUE(content::scan_content_inventory(*fx.backend, "pack").has_value());
        }
        auto state = content::scan_content_inventory(*fx.backend, "pack").value();
        // The scan has just picked the file up, so the items are dropped again to give the commit
        // a state that does not know the file on disk.
        if (c.existing == "untracked") state.items.clear();
        const auto before = testing::snapshot_tree(fx.folder / "mods");
        const auto outcome = commit_staged_content(
            *fx.backend, "pack", state, {stage(fx, "mod.jar", fabric_jar("mod"), "mod", "1")}, std::nullopt);
        ASSERT_FALSE(outcome.has_value()) << c.name;
        EXPECT_EQ(outcome.error().code, "content_conflict") << c.name;
        EXPECT_EQ(outcome.error().message, c.message) << c.name;
        EXPECT_EQ(testing::snapshot_tree(fx.folder / "mods"), before) << c.name;
    }
}

// What the change hook does: fail the second rename, and with `fail_undo` its undo as well.
bool g_fail_undo = false;
platform::IoResult<void> fail_second_rename(ChangeStep step, std::size_t index) {
    // Index 1 is the second rename, so the old version has already been moved aside when the
    // failure comes and there is something to undo. With the flag set, undo steps fail whatever
    // their index.
    if ((step == ChangeStep::before_rename && index == 1) || (step == ChangeStep::before_undo && g_fail_undo))
        return std::unexpected(platform::IoError::from_errno(EIO));
    return {};
}

struct HookGuard {
    explicit HookGuard(bool fail_undo) {
        g_fail_undo = fail_undo;
        content::change_testing::set_change_step_hook(fail_second_rename);
    }
    ~HookGuard() { content::change_testing::set_change_step_hook(nullptr); }
};

TEST(CommitStagedContent, AFailedMoveIsUndoneAndAFailedUndoIsReportedAsRecovery) {
    for (const bool fail_undo : {false, true}) {
        testing::ContentInstance fx;
        ASSERT_TRUE(commit(fx, {stage(fx, "lib-1.jar", fabric_jar("lib", "1"), "lib", "1")}).has_value());
        const auto before = testing::snapshot_tree(fx.folder / "mods");

        // Set after the first install so that only the update meets it. As a local it is taken out
        // at the end of each pass, even when an ASSERT leaves the test.
        const HookGuard hook(fail_undo);
        // Renames: the old version aside first, then the new one in, which fails.
        const auto outcome = commit(fx, {stage(fx, "lib-2.jar", fabric_jar("lib", "2"), "lib", "2")});
        ASSERT_FALSE(outcome.has_value());
        if (fail_undo) {
            EXPECT_EQ(outcome.error().code, "content_recovery");
            EXPECT_TRUE(outcome.error().message.starts_with("Recovery files preserved at "))
                << outcome.error().message;
            // With the undo failed, the old version is not back in mods/; the message says where
            // it was kept.
            EXPECT_FALSE(fs::exists(fx.folder / "mods/lib-1.jar"));
        } else {
            EXPECT_EQ(outcome.error().code, "filesystem") << outcome.error().message;
            EXPECT_EQ(testing::snapshot_tree(fx.folder / "mods"), before);
            EXPECT_EQ(content::read_content_state(fx.folder).value().items.size(), 1u);
        }
    }
}

TEST(CommitStagedContent, FailuresAfterTheFilesLandedAreLoggedAndTheChangeIsReported) {
    testing::ContentInstance fx;
    // With no restore point to save, the linked store made below is met only by the tidying at the
    // end, after the files have moved.
    fx.backend->state.lock()->settings.backup_before_changes = false;
    // The feed cannot be saved (a folder where settings.json goes), and the snapshot files cannot be
    // tidied (their store is a link).
    fs::create_directories(fx.dir / "elsewhere");
    fs::create_directories(fx.folder / ".pellix-content");
    fs::create_directory_symlink(fx.dir / "elsewhere", fx.folder / ".pellix-content/blobs");
    // The file has to go first, since a folder cannot be created where a file exists.
    fs::remove(fx.dir / "data/settings.json");
    fs::create_directories(fx.dir / "data/settings.json");

    ::testing::internal::CaptureStderr();
    const auto outcome = commit(fx, {stage(fx, "mod.jar", fabric_jar("mod"), "mod", "1")});
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The mod is in place and recorded when the two failures come, so the commit must report
    // success and leave them to the log. An error here would suggest that nothing had changed.
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    EXPECT_EQ(testing::read_file(fx.folder / "mods/mod.jar"), fabric_jar("mod"));
    const content::State written = content::read_content_state(fx.folder).value();
    EXPECT_EQ(written, *outcome);
    ASSERT_EQ(written.items.size(), 1u);
    EXPECT_EQ(written.history.back().action, "install");
    EXPECT_NE(log.find("the change landed; the activity entry failed"), std::string::npos) << log;
    EXPECT_NE(log.find("the change landed; removing unused snapshot files failed"), std::string::npos) << log;
}

}  // namespace
}  // namespace pellix::content

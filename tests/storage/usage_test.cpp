/*
 * Checks the usage report, the folder walks behind sizes and link checks, the exclusive claim for
 * storage maintenance, the clearing of the download cache and the path containment test. Files of
 * chosen lengths go into a temporary folder so that the figures can be added up by hand. Claims
 * and busy marks release themselves at the end of their scope, so the inner blocks decide what is
 * active when the next operation is tried.
 */
#include "storage/usage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../core/fs_fixtures.h"
#include "../core/long_ops_fixture.h"
#include "core/backend.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "core/store.h"

namespace pellix::storage {
namespace {

namespace fs = std::filesystem;
using core::BackendError;
using core::RunningGame;

std::uint64_t file_size_of(const fs::path& path) {
    return fs::file_size(path);
}

class StorageUsage : public ::testing::Test {
  protected:
    testing::LongOpsBackend env;

    // A failed report is recorded with its error text and comes back as null JSON, so the missing
    // value is never read.
    nlohmann::json report() {
        auto value = storage_usage_report(*env.backend);
        EXPECT_TRUE(value.has_value()) << (value ? "" : value.error().message);
        return value ? *value : nlohmann::json();
    }
};

TEST_F(StorageUsage, CountsAKnownTree) {
    env.add_instance("alpha");
    env.add_instance("beta");
    env.dir.write("data/instances/alpha/mods/a.jar", std::string(1000, 'a'));
    env.dir.write("data/instances/alpha/logs/pellix-1.log", std::string(300, 'l'));
    env.dir.write("data/instances/beta/saves/w/level.dat", std::string(50, 'b'));
    env.dir.write("data/instances/beta/logs/old/x.log", std::string(20, 'l'));
    // A link inside an instance adds nothing, wherever it points.
    fs::create_symlink(env.dir / "data/instances/alpha/mods/a.jar", env.dir / "data/instances/beta/link.jar");
    // Leads back to a folder that contains it, so a walk that followed links would come round to
    // itself.
    fs::create_directory_symlink(env.dir / "data", env.dir / "data/instances/beta/loop");
    env.dir.write("data/cache/meta.json", std::string(7, 'c'));
    env.dir.write("data/java/17/bin/java", std::string(11, 'j'));
    env.dir.write("data/logs/launcher.log", std::string(13, 'g'));
    // Outside the counted folders: not part of any figure.
    env.dir.write("data/temp/scratch", std::string(5000, 't'));

    // The fixture decides how long instance.json is, so its size is measured here.
    const std::uint64_t records = file_size_of(env.instances() / "alpha/instance.json") +
                                  file_size_of(env.instances() / "beta/instance.json");
    const std::uint64_t used = records + 1000 + 300 + 50 + 20;
    const nlohmann::json value = report();
    EXPECT_EQ(value["path"], env.instances().string());
    EXPECT_EQ(value["available"], true);
    // Free space depends on the machine, so only the type can be checked.
    EXPECT_TRUE(value["free"].is_number_unsigned());
    EXPECT_EQ(value["used"], used);
    // Logs inside instances change heading: 300 + 20 = 320 bytes leave instances and join the
    // launcher's 13 under logs, which gives 333. As used already includes the 320, total adds only
    // 7 + 11 + 13 to it and counts nothing twice.
    EXPECT_EQ(value["breakdown"]["instances"], used - 320);
    EXPECT_EQ(value["breakdown"]["cache"], 7u);
    EXPECT_EQ(value["breakdown"]["java"], 11u);
    EXPECT_EQ(value["breakdown"]["logs"], 13u + 320);
    EXPECT_EQ(value["breakdown"]["total"], used + 7 + 11 + 13);
}

TEST_F(StorageUsage, LeavesOutUnreachableInstancesAndAMissingFolder) {
    env.add_instance("here");
    env.dir.write("data/instances/here/a", std::string(10, 'x'));
    // A catalogued instance whose root is gone is listed as unavailable and counted nowhere.
    const fs::path gone = env.dir / "gone-drive";
    fs::create_directories(gone / "away");
    env.dir.write("gone-drive/away/instance.json", R"({"id": "away", "name": "Away"})");
    env.backend->state.lock()->instance_roots.push_back(gone.string());
    // Has to run while the root still exists, since this listing brings away into the catalogue
    // before its folder disappears.
    ASSERT_EQ(list_instances(*env.backend)->size(), 2u);
    fs::remove_all(gone);

    const nlohmann::json present = report();
    EXPECT_EQ(present["used"], file_size_of(env.instances() / "here/instance.json") + 10);

    // The managed folder itself on an absent drive.
    env.backend->state.lock()->settings.instances_path = (env.dir / "absent/instances").string();
    const nlohmann::json absent = report();
    EXPECT_EQ(absent["available"], false);
    // Null and not 0, so an absent drive does not look like a full one.
    EXPECT_TRUE(absent["free"].is_null());
}

// The two files give 5 + 3 = 8, although sub/up points back to the top of the tree. A link as the
// starting path counts 0 even though it leads to the same files, and a missing path is 0 as well,
// not an error.
TEST(DirSize, NeverFollowsLinks) {
    testing::TempDir dir;
    dir.write("tree/a", "12345");
    dir.write("tree/sub/b", "123");
    fs::create_symlink(dir / "tree", dir / "tree/sub/up");
    fs::create_symlink(dir / "tree", dir / "link");
    EXPECT_EQ(*dir_size(dir / "tree"), 8u);
    EXPECT_EQ(*dir_size(dir / "link"), 0u);
    EXPECT_EQ(*dir_size(dir / "missing"), 0u);
    EXPECT_FALSE(dir_size(dir / "tree/a").has_value());  // a file cannot be listed
}

TEST(CheckTreeWithoutLinks, ListsFilesAndRefusesLinks) {
    testing::TempDir dir;
    dir.write("tree/a.txt", "12345");
    dir.write("tree/deep/er/b", "1");
    fs::create_directories(dir / "tree/empty/inner");
    auto files = check_tree_without_links(dir / "tree");
    ASSERT_TRUE(files.has_value());
    // Sorted because the test relies on no order of the walk. The empty folders have no entry: the
    // list holds files only, each with its path below the root and its size.
    std::ranges::sort(*files, {}, &TreeFile::relative);
    EXPECT_EQ(*files, (std::vector<TreeFile>{{"a.txt", 5}, {"deep/er/b", 1}}));

    // A single link, however deep, refuses the whole tree instead of being skipped.
    fs::create_symlink("/etc", dir / "tree/deep/link");
    const auto refused = check_tree_without_links(dir / "tree");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "unsafe_path");
    EXPECT_EQ(refused.error().message, "An instance contains a symbolic link; migration stopped");
}

// The exclusion works both ways: active work refuses the claim, and a held claim refuses new work
// and a second claim.
TEST_F(StorageUsage, MaintenanceExcludesBusyWorkAndGames) {
    const std::string message = "Stop and wait";
    {
        auto mark = mark_instance_busy(env.backend, "alpha");
        ASSERT_TRUE(mark.has_value());
        const auto refused = claim_storage_maintenance(*env.backend, message);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), BackendError("busy", message));
    }
    // The mark ended with its block, so the running game alone must be enough to refuse the claim.
    env.backend->running_games.lock()->emplace("alpha", RunningGame{});
    EXPECT_EQ(claim_storage_maintenance(*env.backend, message).error().code, "busy");
    env.backend->running_games.lock()->clear();
    // A refused claim must not leave the flag set, or later work would be turned away with nothing
    // running.
    EXPECT_FALSE(env.backend->storage_maintenance.load());

    {
        auto claim = claim_storage_maintenance(*env.backend, message);
        ASSERT_TRUE(claim.has_value());
        EXPECT_TRUE(env.backend->storage_maintenance.load());
        EXPECT_EQ(claim_storage_maintenance(*env.backend, message).error().code, "busy");
        const auto mark = mark_instance_busy(env.backend, "alpha");
        ASSERT_FALSE(mark.has_value());
        EXPECT_EQ(mark.error().code, "storage_in_use");
    }
    EXPECT_FALSE(env.backend->storage_maintenance.load());
    EXPECT_TRUE(mark_instance_busy(env.backend, "alpha").has_value());
}

// Top-level names only, sorted because directory iteration has no fixed order.
std::vector<std::string> data_entries(const fs::path& data) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

TEST_F(StorageUsage, ClearingEmptiesTheCacheAndLeavesNoStaging) {
    env.dir.write("data/cache/versions/1.20.json", "{}");
    env.dir.write("data/cache/libraries/a/b.jar", "jar");
    env.add_instance("kept");
    // The cache folder is already among these names, so equality afterwards shows that it is still
    // in place and that no staging entry stayed beside it.
    const auto before = data_entries(env.data_dir());
    const auto instances = testing::snapshot_tree(env.instances());

    ASSERT_TRUE(clear_download_cache_blocking(*env.backend).has_value());
    EXPECT_TRUE(fs::is_directory(env.data_dir() / "cache"));
    EXPECT_TRUE(fs::is_empty(env.data_dir() / "cache"));
    EXPECT_EQ(data_entries(env.data_dir()), before);
    EXPECT_EQ(testing::snapshot_tree(env.instances()), instances);
    EXPECT_FALSE(env.backend->storage_maintenance.load());
}

TEST_F(StorageUsage, ClearingRefusesBeforeMovingAnything) {
    env.dir.write("data/cache/versions/1.20.json", "{}");
    const auto cache = testing::snapshot_tree(env.data_dir() / "cache");
    // Compares with the snapshot taken at the start, so each step must undo its own preparation in
    // the cache before calling this.
    auto unchanged = [&](std::string_view what) {
        EXPECT_EQ(testing::snapshot_tree(env.data_dir() / "cache"), cache) << what;
        for (const auto& name : data_entries(env.data_dir()))
            EXPECT_FALSE(name.starts_with(".cache-clear-")) << what;
        EXPECT_FALSE(env.backend->storage_maintenance.load()) << what;
    };

    env.backend->running_games.lock()->emplace("game", RunningGame{});
    auto refused = clear_download_cache_blocking(*env.backend);
    EXPECT_EQ(refused.error(),
              BackendError("busy", "Stop Minecraft and finish active operations before clearing cache"));
    env.backend->running_games.lock()->clear();
    unchanged("running game");

    // An instance root inside the cache, then the cache inside an instance root.
    for (const fs::path& root : {env.data_dir() / "cache/versions", env.data_dir()}) {
        env.backend->state.lock()->instance_roots = {root.string()};
        refused = clear_download_cache_blocking(*env.backend);
        EXPECT_EQ(
            refused.error(),
            BackendError("unsafe_path", "Cache overlaps registered instance storage; no files were removed"));
        unchanged(root.string());
    }
    // Clears the overlapping root, which could otherwise cause the refusal in place of the link.
    env.backend->state.lock()->instance_roots.clear();

    // The target does not exist; being a link is enough for the refusal. The message is the one
    // check_tree_without_links gives, though the tree here is the cache.
    fs::create_symlink(env.dir / "elsewhere", env.data_dir() / "cache/versions/link");
    refused = clear_download_cache_blocking(*env.backend);
    EXPECT_EQ(refused.error().message, "An instance contains a symbolic link; migration stopped");
    EXPECT_TRUE(fs::is_symlink(env.data_dir() / "cache/versions/link"));
    fs::remove(env.data_dir() / "cache/versions/link");
    unchanged("link");

    fs::remove_all(env.data_dir() / "cache");
    // A missing cache is an error here, whereas dir_size counts a missing folder as 0.
    refused = clear_download_cache_blocking(*env.backend);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "filesystem");
}

// A path lies within itself, and a trailing slash on either side makes no difference. The text /ab
// starts with /a but is another component, so a plain prefix comparison would get it wrong.
TEST(PathWithin, ComparesWholeComponents) {
    struct Case {
        const char* inner;
        const char* outer;
        bool within;
    };
    for (const Case& c : std::array<Case, 6>{{{"/a/b", "/a", true},
                                              {"/a", "/a/", true},
                                              {"/a/b/", "/a/b", true},
                                              {"/ab", "/a", false},
                                              {"/a", "/a/b", false},
                                              {"/x/a", "/a", false}}})
        EXPECT_EQ(path_within(c.inner, c.outer), c.within) << c.inner << " in " << c.outer;
}

}  // namespace
}  // namespace pellix::storage

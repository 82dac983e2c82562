/*
 * Drives relocate_storage against a temporary backend with two small instances and checks both
 * outcomes: a finished move, after which files, store and settings name the new folder, and a
 * refusal or failure, after which the old state still holds. Snapshots from before() are taken
 * ahead of the call and compared afterwards. Free space and events in mid-copy are steered through
 * hooks that outlast a single call, so tests set them just before relocate_storage and clear them
 * straight after. The hook functions share globals with the tests, so these tests cannot run in
 * parallel within one process.
 */
#include "storage/relocation.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../core/fs_fixtures.h"
#include "../core/long_ops_fixture.h"
#include "core/backend.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "core/store.h"
#include "platform/disk_space.h"

namespace pellix::storage {
namespace {

namespace fs = std::filesystem;
using core::AssetScope;
using core::Backend;
using core::BackendError;
using core::Instance;
using core::load_store;
using core::mark_instance_busy;
using core::read_instance_folder;
using core::Store;
using testing::read_file;
using testing::snapshot_tree;

// Grants every request and keeps the folders in call order for later comparison. A request that is
// not recursive fails the test, but is still recorded and granted.
class RecordingScope final : public AssetScope {
  public:
    std::vector<fs::path> admitted;
    platform::IoResult<void> allow_directory(const fs::path& folder, bool recursive) override {
        EXPECT_TRUE(recursive);
        admitted.push_back(folder);
        return {};
    }
};

// Everything a failed relocation must leave as it was.
struct Before {
    std::string settings;
    std::map<std::string, std::string> instances;
    Store store;
};

class StorageRelocation : public ::testing::Test {
  protected:
    testing::LongOpsBackend env;
    // Lies beside the data folder, not in it, so the placement rules accept it. SetUp does not
    // create it, which leaves that to relocate_storage.
    fs::path target = env.dir / "drive/instances";

    void SetUp() override {
        env.add_instance("alpha", "Alpha");
        env.add_instance("beta", "Beta");
        env.dir.write("data/instances/alpha/mods/a.jar", std::string(4096, 'a'));
        env.dir.write("data/instances/alpha/screenshots/shot.png", "png");
        env.dir.write("data/instances/beta/saves/world/level.dat", "level");
        // A migration carries files only, so these empty folders must not turn up at the target.
        fs::create_directories(env.instances() / "beta/empty/inner");
        // Listing brings the catalogue in step once; later listings change nothing.
        ASSERT_TRUE(list_instances(*env.backend).has_value());
    }
    // A fatal assertion returns from the test body at once, so the hooks are cleared here too;
    // otherwise one could still act during the next test.
    void TearDown() override {
        platform::disk_space_testing::set_free_space_hook(nullptr);
        relocation_testing::set_copy_hook(nullptr);
    }

    Before before() {
        return {read_file(env.data_dir() / "settings.json"), snapshot_tree(env.instances()),
                env.backend->state.copy()};
    }

    // Besides the saved state, the maintenance flag must be free again and no entry whose name
    // starts with a dot may remain in the target. The text in what names the case when a test
    // loops over several.
    void expect_unchanged(const Before& was, std::string_view what) {
        EXPECT_EQ(read_file(env.data_dir() / "settings.json"), was.settings) << what;
        EXPECT_EQ(snapshot_tree(env.instances()), was.instances) << what;
        EXPECT_EQ(env.backend->state.copy(), was.store) << what;
        EXPECT_FALSE(env.backend->storage_maintenance.load()) << what;
        // directory_iterator throws on a missing folder, and a target that was never created is a
        // valid result of a refusal.
        if (!fs::exists(target)) return;
        for (const auto& entry : fs::directory_iterator(target)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << what << ": " << entry.path();
        }
    }
};

TEST_F(StorageRelocation, MigratesEveryInstanceAndSwitchesInOneStep) {
    RecordingScope scope;
    const auto result = relocate_storage(*env.backend, &scope, target.string(), true);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, (nlohmann::json{{"path", target.string()},
                                       {"migrated", true},
                                       {"retained_originals", nlohmann::json::array()}}));

    EXPECT_EQ(read_file(target / "alpha/mods/a.jar"), std::string(4096, 'a'));
    EXPECT_EQ(read_file(target / "beta/saves/world/level.dat"), "level");
    EXPECT_FALSE(fs::exists(target / "beta/empty"));
    EXPECT_FALSE(fs::exists(env.instances() / "alpha"));
    EXPECT_FALSE(fs::exists(env.instances() / "beta"));
    for (const auto& entry : fs::directory_iterator(target))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();

    const Store store = env.backend->state.copy();
    EXPECT_EQ(store.settings.instances_path, target.string());
    // The list holds exactly the new root: a migration drops the old one, whereas a move without
    // migration keeps it.
    EXPECT_EQ(store.instance_roots, std::vector<std::string>{target.string()});
    for (const Instance& record : store.instance_catalog)
        EXPECT_EQ(record.directory, (target / record.id).string());
    const Store saved = *load_store(env.data_dir());
    EXPECT_EQ(saved.instance_roots, store.instance_roots);
    EXPECT_EQ(saved.settings.instances_path, store.settings.instances_path);

    const auto listed = list_instances(*env.backend);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 2u);
    for (const Instance& record : *listed) {
        EXPECT_EQ(record.directory, (target / record.id).string());
        EXPECT_EQ(read_instance_folder(target / record.id, record.id)->directory,
                  (target / record.id).string());
    }
    // Sorted so that the test does not depend on the order of admission. SetUp writes a screenshot
    // for alpha only, yet both instances get their folder admitted.
    std::ranges::sort(scope.admitted);
    EXPECT_EQ(scope.admitted,
              (std::vector<fs::path>{target / "alpha/screenshots", target / "beta/screenshots"}));
    EXPECT_FALSE(env.backend->storage_maintenance.load());
}

TEST_F(StorageRelocation, WithoutMigrationOnlyNewInstancesGoThere) {
    const auto instances = snapshot_tree(env.instances());
    // The trailing slash must be gone from the returned and stored path, or the text comparisons
    // below would not match.
    const auto result = relocate_storage(*env.backend, nullptr, target.string() + "/", false);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ((*result)["migrated"], false);
    EXPECT_EQ((*result)["path"], target.string());
    EXPECT_TRUE((*result)["retained_originals"].empty());
    EXPECT_EQ(snapshot_tree(env.instances()), instances);
    EXPECT_TRUE(fs::is_empty(target));

    const Store store = env.backend->state.copy();
    EXPECT_EQ(store.settings.instances_path, target.string());
    // The old root has to stay registered, since both instances still live under it and the
    // listing must find them.
    EXPECT_NE(std::ranges::find(store.instance_roots, env.instances().string()), store.instance_roots.end());
    EXPECT_EQ(instances_root(*env.backend), target);
    EXPECT_EQ(list_instances(*env.backend)->size(), 2u);

    // A second move keeps the previous chosen folder registered too.
    const fs::path next = env.dir / "drive/second";
    ASSERT_TRUE(relocate_storage(*env.backend, nullptr, next.string(), false).has_value());
    const Store moved = env.backend->state.copy();
    EXPECT_EQ(moved.settings.instances_path, next.string());
    EXPECT_NE(std::ranges::find(moved.instance_roots, target.string()), moved.instance_roots.end());
    EXPECT_NE(std::ranges::find(moved.instance_roots, env.instances().string()), moved.instance_roots.end());
}

// Choosing the folder already in use is neither an error nor a migration, even with the last
// argument true. The answer is the usage report, recognised here by its breakdown.
TEST_F(StorageRelocation, TheCurrentFolderAnswersTheUsageReport) {
    const Before was = before();
    const auto result = relocate_storage(*env.backend, nullptr, env.instances().string(), true);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(result->contains("breakdown"));
    EXPECT_EQ((*result)["path"], env.instances().string());
    expect_unchanged(was, "same folder");
}

// The hooks capture nothing, so the test tells them through this global which file to alter.
fs::path g_victim;
// Appends four bytes, so the victim has grown from 4096 to 4100 bytes when its copy starts. The
// temporary stream closes at the end of the statement, which flushes the text in time.
void grow_before_copy(relocation_testing::CopyStep step, const fs::path& source) {
    if (step == relocation_testing::CopyStep::before_copy && source == g_victim) {
        std::ofstream(source, std::ios::app) << "more";
    }
}
// Overwrites byte 10 after the copy. Opening with both in and out keeps the old contents, so the
// length stays 4096 and a check of sizes alone would miss the change.
void change_after_copy(relocation_testing::CopyStep step, const fs::path& source) {
    if (step == relocation_testing::CopyStep::after_copy && source == g_victim) {
        std::fstream file(source, std::ios::in | std::ios::out);
        file.seekp(10);
        file << 'Z';
    }
}

TEST_F(StorageRelocation, AFailedVerificationLeavesEverythingAsItWas) {
    // A file of one instance grows before its copy, then changes after it.
    for (auto hook : {grow_before_copy, change_after_copy}) {
        g_victim = env.instances() / "alpha/mods/a.jar";
        // The first pass leaves the file at 4100 bytes, so each pass restores it before taking its
        // snapshot.
        env.dir.write("data/instances/alpha/mods/a.jar", std::string(4096, 'a'));
        const Before was = before();
        relocation_testing::set_copy_hook(hook);
        const auto result = relocate_storage(*env.backend, nullptr, target.string(), true);
        relocation_testing::set_copy_hook(nullptr);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), BackendError("checksum",
                                               "Storage migration verification failed. Original "
                                               "instances remain usable."));
        // The hook changed the source itself, so compare everything else.
        Before now = before();
        now.instances.erase("alpha/mods/a.jar");
        Before expected = was;
        expected.instances.erase("alpha/mods/a.jar");
        EXPECT_EQ(now.instances, expected.instances);
        EXPECT_EQ(now.settings, was.settings);
        EXPECT_EQ(now.store, was.store);
        // The folder itself must still exist, as is_empty throws on a missing path, but no copy
        // may be left in it, not even of the untouched beta.
        EXPECT_TRUE(fs::is_empty(target));
        EXPECT_FALSE(env.backend->storage_maintenance.load());
    }
}

// 4096, 3 and 5 are the sizes of the three files SetUp writes. The figure falls short only while
// the instances' remaining files, such as their instance.json records, take more than 400 bytes
// together.
platform::IoResult<std::uint64_t> almost_enough(const platform::UniqueFd&) {
    return kRelocationReserveBytes + 4096 + 3 + 5 + 400;  // below the instances' bytes plus the reserve
}
// One tebibyte. The shift needs the 64-bit operand, because shifting a 32-bit int by 40 is
// undefined.
platform::IoResult<std::uint64_t> plenty(const platform::UniqueFd&) {
    return std::uint64_t{1} << 40;
}

TEST_F(StorageRelocation, RefusesBadTargetsBeforeAnythingMoves) {
    fs::create_directories(env.dir / "real");
    fs::create_directory_symlink(env.dir / "real", env.dir / "linked");
    fs::create_directories(env.dir / "drive/instances/alpha");  // only used by the conflict case
    const fs::path conflict = env.dir / "drive/instances";
    const fs::path extra_root = env.dir / "roots/inner";
    // The lock is a temporary that ends with this statement, before save_store runs. The folder
    // roots/inner is registered but never created, so the overlap check has to work on paths
    // alone.
    env.backend->state.lock()->instance_roots = {env.instances().string(), extra_root.string()};
    ASSERT_TRUE(save_store(*env.backend).has_value());
    const fs::path link_in_instance = env.instances() / "beta/saves/link";

    struct Case {
        std::string name;
        std::string path;
        std::string code;
        std::string message;
        // Ample by default, so that only the full disk case can be refused for lack of space.
        platform::disk_space_testing::FreeSpaceHook free = plenty;
        bool link_inside = false;
    };
    const std::string outside =
        "Choose an instance folder outside Pellix cache, Java, logs and internal storage";
    const std::string overlap = "Storage folders must not overlap existing instance storage";
    // Overlap is tried in both directions: nested lies inside the current root, while roots
    // contains the registered roots/inner. The data folder also contains the current root, yet its
    // case expects the placement message, so that rule has to answer before the overlap rule. The
    // folder linked/new does not exist, so the link check must look at parent folders too.
    const std::vector<Case> cases = {
        {"relative", "drive/instances", "storage_path",
         "Choose a dedicated absolute folder, not a drive root"},
        {"root", "/", "storage_path", "Choose a dedicated absolute folder, not a drive root"},
        {"empty", "", "storage_path", "Choose a dedicated absolute folder, not a drive root"},
        {"link itself", (env.dir / "linked").string(), "unsafe_path",
         "Storage folders must not be symbolic links"},
        {"below a link", (env.dir / "linked/new").string(), "unsafe_path",
         "Storage folders must not be symbolic links"},
        {"inside cache", (env.data_dir() / "cache/instances").string(), "storage_path", outside},
        {"the data folder", env.data_dir().string(), "storage_path", outside},
        {"inside wallpapers", (env.data_dir() / "wallpapers").string(), "storage_path", outside},
        {"inside the current folder", (env.instances() / "nested").string(), "storage_path", overlap},
        {"around another root", (env.dir / "roots").string(), "storage_path", overlap},
        {"full disk", (env.dir / "other").string(), "disk_space",
         "Not enough free space to copy and verify all instances", almost_enough},
        {"occupied", conflict.string(), "storage_conflict", "Destination already contains this instance ID"},
        {"link inside an instance", (env.dir / "other").string(), "unsafe_path",
         "An instance contains a symbolic link; migration stopped", plenty, true},
    };
    for (const Case& c : cases) {
        // Made before the snapshot, so that it belongs to the state to preserve, and removed at
        // the end of the pass.
        if (c.link_inside) fs::create_symlink("/etc/passwd", link_in_instance);
        const Before was = before();
        platform::disk_space_testing::set_free_space_hook(c.free);
        const auto result = relocate_storage(*env.backend, nullptr, c.path, true);
        platform::disk_space_testing::set_free_space_hook(nullptr);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), BackendError(c.code, c.message)) << c.name;
        expect_unchanged(was, c.name);
        if (c.link_inside) fs::remove(link_in_instance);
    }
    // Refused placements created nothing.
    EXPECT_FALSE(fs::exists(env.dir / "real/new"));
    EXPECT_FALSE(fs::exists(env.data_dir() / "cache/instances"));
    EXPECT_FALSE(fs::exists(env.instances() / "nested"));
}

// Only a path strictly inside or around another root overlaps it. An equal path is accepted, so a
// folder that is already registered can be chosen again.
TEST_F(StorageRelocation, AnEqualExistingRootIsNoOverlap) {
    const fs::path extra_root = env.dir / "roots/inner";
    fs::create_directories(extra_root);
    env.backend->state.lock()->instance_roots = {env.instances().string(), extra_root.string()};
    const auto result = relocate_storage(*env.backend, nullptr, extra_root.string(), false);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ((*result)["path"], extra_root.string());
}

TEST_F(StorageRelocation, MigrationNeedsEveryDrive) {
    const fs::path gone = env.dir / "gone";
    env.dir.write("gone/away/instance.json", R"({"id": "away", "name": "Away"})");
    env.backend->state.lock()->instance_roots = {env.instances().string(), gone.string()};
    ASSERT_EQ(list_instances(*env.backend)->size(), 3u);
    fs::remove_all(gone);
    // Lists again before the snapshot, so that a change the listing itself makes to the store is
    // not blamed on the relocation.
    ASSERT_TRUE(list_instances(*env.backend).has_value());
    const Before was = before();
    const auto result = relocate_storage(*env.backend, nullptr, target.string(), true);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              BackendError("storage_unavailable", "Reconnect every instance drive before migration"));
    expect_unchanged(was, "unavailable");
}

TEST_F(StorageRelocation, AFailedSwitchPutsTheStateBackAndRemovesTheCopies) {
    const Before was = before();
    // settings.json cannot be replaced while a folder stands in its place.
    fs::remove(env.data_dir() / "settings.json");
    // The inner folder keeps a simple remove of settings.json from clearing the way. Because
    // settings.json is no longer a file, the test compares store and instances itself instead of
    // calling expect_unchanged.
    fs::create_directories(env.data_dir() / "settings.json/blocker");
    const auto result = relocate_storage(*env.backend, nullptr, target.string(), true);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(env.backend->state.copy(), was.store);
    EXPECT_EQ(snapshot_tree(env.instances()), was.instances);
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_FALSE(env.backend->storage_maintenance.load());
}

std::shared_ptr<Backend> g_backend;
std::vector<std::string> g_refusals;
// Tries three competing operations from inside the copy and records three entries per call: the
// error code of each, or a word such as "marked" if it got through.
void try_work_during_copy(relocation_testing::CopyStep step, const fs::path&) {
    if (step != relocation_testing::CopyStep::before_copy) return;
    auto mark = mark_instance_busy(g_backend, "alpha");
    g_refusals.push_back(mark ? "marked" : mark.error().code);
    auto again = relocate_storage(*g_backend, nullptr, "/tmp/elsewhere-never-created", false);
    g_refusals.push_back(again ? "relocated" : again.error().code);
    auto clear = clear_download_cache_blocking(*g_backend);
    g_refusals.push_back(clear ? "cleared" : clear.error().code);
}

TEST_F(StorageRelocation, RefusesBusyWorkWhileItRunsAndRefusesToStartBesideIt) {
    g_backend = env.backend;
    g_refusals.clear();
    relocation_testing::set_copy_hook(try_work_during_copy);
    const auto result = relocate_storage(*env.backend, nullptr, target.string(), true);
    relocation_testing::set_copy_hook(nullptr);
    g_backend.reset();
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Without at least one group the loop below would check nothing and still pass. Its step of 3
    // matches the three entries per hook call.
    ASSERT_GE(g_refusals.size(), 3u);
    for (std::size_t i = 0; i < g_refusals.size(); i += 3)
        EXPECT_EQ((std::vector<std::string>(g_refusals.begin() + i, g_refusals.begin() + i + 3)),
                  (std::vector<std::string>{"storage_in_use", "busy", "busy"}));
    EXPECT_FALSE(fs::exists("/tmp/elsewhere-never-created"));

    // And it does not start while work runs.
    auto mark = mark_instance_busy(env.backend, "alpha");
    ASSERT_TRUE(mark.has_value());
    const auto refused = relocate_storage(*env.backend, nullptr, (env.dir / "third").string(), true);
    EXPECT_EQ(refused.error(),
              BackendError("busy", "Stop Minecraft and finish active operations before changing storage"));
    EXPECT_FALSE(fs::exists(env.dir / "third"));
}

// Reads the current flags first, so that only the immutable bit changes. Returns false if the file
// cannot be opened or either ioctl fails, as on a file system without these flags or without the
// needed privilege. Opening read-only matters for switching the bit off, since an immutable file
// cannot be opened for writing.
bool set_immutable(const fs::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// An immutable file can be read and copied but not deleted, even by root. The move still counts as
// a success, and the result names what stayed behind.
TEST_F(StorageRelocation, ASourceThatCannotBeDeletedIsRetainedNotAFailure) {
    const fs::path stuck = env.instances() / "beta/saves/world/level.dat";
    if (!set_immutable(stuck, true)) GTEST_SKIP() << "this file system cannot mark a file immutable";
    const auto result = relocate_storage(*env.backend, nullptr, target.string(), true);
    // Cleared before an assertion can end the test, since the file could not be deleted with the
    // temporary folder otherwise.
    set_immutable(stuck, false);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // The whole instance folder is reported, not the single file, and alpha is absent because its
    // original could be deleted. The old root is dropped all the same.
    EXPECT_EQ((*result)["retained_originals"], nlohmann::json::array({(env.instances() / "beta").string()}));
    EXPECT_EQ(read_file(target / "beta/saves/world/level.dat"), "level");
    EXPECT_EQ(env.backend->state.copy().instance_roots, std::vector<std::string>{target.string()});
}

}  // namespace
}  // namespace pellix::storage

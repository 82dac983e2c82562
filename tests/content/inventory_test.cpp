/*
 * Runs the inventory scan over real folders and checks the State it returns, which is also what it
 * saves as content.json. A scan takes the files on disk, the previous content.json, the lists left
 * by a pack and a cache of earlier hashes, and merges them into one item per content file. Most
 * tests scan, change the folder or the saved state, and scan again, comparing ids to see that a
 * record survived. The others cover folders and states that a scan must refuse or leave alone, and
 * a folder scanned without any backend.
 */
#include "content/inventory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "content/inventory_cache.h"
#include "content_fixture.h"
#include "support/digest.h"
#include "support/zip_writer.h"

namespace pellix::content {
namespace {

namespace fs = std::filesystem;
using pellix::testing::ContentInstance;
using pellix::testing::make_zip;
using pellix::testing::read_file;

using pellix::testing::sha512_hex;

// A mod whose name differs from its id, so the tests see which one the inventory took.
std::string fabric_jar(std::string_view id, std::string_view version = "1.0") {
    return pellix::testing::fabric_jar(id, version, fmt::format("{} mod", id));
}

// Sets the file's modification time to a fixed moment, long before any cache was written.
void set_modified(const fs::path& path, std::int64_t seconds) {
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A fatal failure here only leaves this helper, and the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Copies the items, so a map stays valid and unchanged after its State is gone or edited.
std::map<std::string, Item> by_path(const State& state) {
    std::map<std::string, Item> items;
    for (const Item& item : state.items)
        items.emplace(item.path, item);
    return items;
}

TEST(ContentInventory, HashesNewFilesWithHelpersFromTheBackendsBlockingPool) {
    // hardware_concurrency() may also return 0 when the number is unknown, and that skips the test
    // as well.
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "a single thread scans alone";
    ContentInstance fx;
    for (int i = 0; i < 8; ++i)
        fx.put(fmt::format("mods/m{}.jar", i), fabric_jar(fmt::format("m{}", i)));
    // With no thread in the pool before the scan, any thread counted afterwards was started by it.
    ASSERT_EQ(fx.runtime.blocking.thread_count(), 0u);
    const auto state = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(state.has_value()) << state.error().message;
    EXPECT_EQ(state->items.size(), 8u);
    EXPECT_GT(fx.runtime.blocking.thread_count(), 0u) << "no thread of the pool helped";
}

TEST(ContentInventory, TracksEveryContentFolderAndWorld) {
    ContentInstance fx;
    const std::string sodium = fabric_jar("sodium");
    const std::string faithful = make_zip(
        {{"pack.mcmeta", R"({"pack": {"pack_format": 15, "description": "32x"}})"}, {"assets/a.png", "x"}});
    const std::string bsl = make_zip({{"shaders/composite.fsh", "void main(){}"}});
    fx.put("mods/sodium.jar", sodium);
    // The upper-case extension must be recognised too.
    fx.put("mods/Lithium.JAR", fabric_jar("lithium"));
    fx.put("mods/broken.jar", "not an archive");
    fx.put("mods/readme.txt", "not content");
    // Only files directly in a content folder count, so this valid mod one level deeper must not
    // appear.
    fx.put("mods/nested/inner.jar", fabric_jar("inner"));
    fx.put("resourcepacks/Faithful.zip", faithful);
    fx.put("resourcepacks/NoMeta.zip", make_zip({{"assets/b.png", "y"}}));
    fx.put("shaderpacks/BSL.zip", bsl);
    // Ends in .txt although the name contains .zip, so it is not taken for a shader pack.
    fx.put("shaderpacks/BSL.zip.txt", "shader settings");
    fx.put("saves/Alpha/level.dat", "x");
    fx.put("saves/Alpha/datapacks/tweaks.zip",
           make_zip(
               {{"pack.mcmeta", R"({"pack": {"pack_format": 48, "description": "T"}})"}, {"data/t/a", "x"}}));
    fx.put("saves/Beta/level.dat", "x");
    fx.put("saves/Beta/datapacks/more.zip",
           make_zip(
               {{"pack.mcmeta", R"({"pack": {"pack_format": 48, "description": "M"}})"}, {"data/m/a", "x"}}));
    // This folder has no level.dat and so is not a world; its datapacks are not looked at.
    fx.put("saves/NoLevel/datapacks/ignored.zip", "x");
    // The pack brought sodium (listed by the index with its hash) and the shader pack; the
    // resource pack it lists was replaced by the user since.
    fx.put("modrinth.index.json",
           R"({"formatVersion": 1, "files": [{"path": "mods/sodium.jar", "hashes": {"sha512": ")" +
               sha512_hex(sodium) + R"("}}]})");
    // An entry counts only if path and hash both match the file. BSL.zip matches and its source
    // becomes "pack"; Faithful.zip is listed under a hash of 128 letters "a", which its bytes do
    // not have, and stays "local".
    fx.put("pack-content-files.json",
           R"([{"hash":")" + sha512_hex(bsl) + R"(","path":"shaderpacks/BSL.zip"},{"hash":")" +
               std::string(128, 'a') + R"(","path":"resourcepacks/Faithful.zip"}])");
    // Odd entries with content names are refused, never followed or opened.
    fs::create_symlink(fx.folder / "mods/sodium.jar", fx.folder / "mods/link.jar");
    // Opening a FIFO for reading normally blocks until a writer appears, so a scan that opened
    // this entry would hang instead of failing.
    ASSERT_EQ(::mkfifo((fx.folder / "mods/pipe.jar").c_str(), 0600), 0);

    const auto state = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(state) << state.error().message;
    const auto items = by_path(*state);
    struct Expected {
        const char* path;
        const char* kind;
        const char* name;
        const char* source;
        const char* compatibility;
    };
    // Mods take the name from their manifest, while packs and the unreadable broken.jar take the
    // file name without its extension. Content that could not be recognised is still listed, with
    // "unknown" as its compatibility.
    const Expected expected[] = {
        {"mods/sodium.jar", "mod", "sodium mod", "pack", "possible"},
        {"mods/Lithium.JAR", "mod", "lithium mod", "local", "possible"},
        {"mods/broken.jar", "mod", "broken", "local", "unknown"},
        {"resourcepacks/Faithful.zip", "resourcepack", "Faithful", "local", "possible"},
        {"resourcepacks/NoMeta.zip", "resourcepack", "NoMeta", "local", "unknown"},
        {"shaderpacks/BSL.zip", "shader", "BSL", "pack", "possible"},
        {"saves/Alpha/datapacks/tweaks.zip", "datapack", "tweaks", "local", "possible"},
        {"saves/Beta/datapacks/more.zip", "datapack", "more", "local", "possible"},
    };
    // The exact count proves that none of the other files written above became an item.
    ASSERT_EQ(items.size(), std::size(expected)) << content_state_to_json(*state).dump(2);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path);
        ASSERT_TRUE(items.contains(e.path));
        const Item& item = items.at(e.path);
        EXPECT_EQ(item.kind.name(), e.kind);
        EXPECT_EQ(item.name, e.name);
        EXPECT_EQ(item.source, e.source);
        EXPECT_EQ(item.compatibility, e.compatibility);
        EXPECT_EQ(item.hash, sha512_hex(read_file(fx.folder / e.path)));
        EXPECT_EQ(item.size, fs::file_size(fx.folder / e.path));
        EXPECT_EQ(item.provider, "local");
        // This is the time of the fixture's clock at the scan, not the file's own time.
        EXPECT_EQ(item.installed, 1'700'000'000u);
        EXPECT_TRUE(item.enabled);
        EXPECT_FALSE(item.missing);
        EXPECT_EQ(item.id.size(), 36u);
    }
    EXPECT_EQ(items.at("mods/sodium.jar").loader, "fabric");
    EXPECT_EQ(items.at("mods/sodium.jar").mod_ids, std::vector<std::string>{"sodium"});
    EXPECT_TRUE(items.at("mods/sodium.jar").pellix_managed);
    EXPECT_FALSE(items.at("mods/Lithium.JAR").pellix_managed);
    // What was returned is what content.json now holds.
    EXPECT_EQ(*read_content_state(fx.folder), *state);
    EXPECT_TRUE(fs::is_fifo(fx.folder / "mods/pipe.jar"));
}

TEST(ContentInventory, KeepsRecordsAndMarksGoneFilesMissing) {
    ContentInstance fx;
    fx.put("mods/a.jar", fabric_jar("a"));
    fx.put("mods/b.jar", fabric_jar("b"));
    fx.put("mods/c.jar", fabric_jar("c"));
    auto first = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(first) << first.error().message;
    // The ids of the first scan are the baseline for all later ones, including the scan without
    // content.json.
    auto ids = by_path(*first);

    // The user disabled b the way the content actions do: its file moves into the disabled store.
    State changed = *first;
    for (Item& item : changed.items) {
        if (item.path != "mods/b.jar") continue;
        item.enabled = false;
        // The folder is made first because rename does not create parents. enabled is already
        // false when item_file_path is asked for the destination.
        fs::create_directories(fx.folder / ".pellix-content/disabled" / item.id);
        fs::rename(fx.folder / "mods/b.jar", fx.folder / item_file_path(item));
    }
    changed.history.push_back({1'700'000'100, "disable", {"b mod"}, {ids.at("mods/b.jar").id}});
    // Saved so that the next scan starts from the disabled record and the added history entry.
    ASSERT_TRUE(write_content_state(fx.folder, changed));
    // Then a was deleted and c replaced by a link.
    fs::remove(fx.folder / "mods/a.jar");
    fs::rename(fx.folder / "mods/c.jar", fx.folder / "c-elsewhere.jar");
    // The link leads to the same bytes as before, so c can only be missing because its path is no
    // longer a regular file.
    fs::create_symlink(fx.folder / "c-elsewhere.jar", fx.folder / "mods/c.jar");

    auto second = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(second) << second.error().message;
    auto items = by_path(*second);
    ASSERT_EQ(items.size(), 3u);
    for (const char* path : {"mods/a.jar", "mods/b.jar", "mods/c.jar"})
        EXPECT_EQ(items.at(path).id, ids.at(path).id) << path;
    EXPECT_TRUE(items.at("mods/a.jar").missing);
    EXPECT_FALSE(items.at("mods/b.jar").missing);
    // A disabled file has left mods/ but is not missing, as it is still found in the disabled
    // store.
    EXPECT_FALSE(items.at("mods/b.jar").enabled);
    EXPECT_TRUE(items.at("mods/c.jar").missing);
    EXPECT_EQ(second->history, changed.history);

    // A file that comes back is present again under its old record.
    fx.put("mods/a.jar", fabric_jar("a"));
    auto third = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(third) << third.error().message;
    EXPECT_FALSE(by_path(*third).at("mods/a.jar").missing);
    EXPECT_EQ(by_path(*third).at("mods/a.jar").id, ids.at("mods/a.jar").id);

    // Without content.json the disabled file is still found and kept disabled under its id.
    fs::remove(fx.folder / "content.json");
    auto recovered = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(recovered) << recovered.error().message;
    // A copy, not a reference, because the map returned by by_path is destroyed at the end of this
    // statement.
    const Item b = by_path(*recovered).at("mods/b.jar");
    // The folder in the disabled store is named after the id, so the id is still on disk when the
    // record is gone.
    EXPECT_EQ(b.id, ids.at("mods/b.jar").id);
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(b.mod_ids, std::vector<std::string>{"b"});
}

TEST(ContentInventory, UnchangedFileKeepsItsHashUntilItsTimeChanges) {
    ContentInstance fx;
    const std::string before = fabric_jar("a", "1.0");
    const std::string after = fabric_jar("a", "2.0");
    // Equal sizes are a precondition: otherwise the size alone would give the change away and the
    // second scan would prove nothing.
    ASSERT_EQ(before.size(), after.size());
    const fs::path jar = fx.put("mods/a.jar", before);
    set_modified(jar, 1'600'000'000);
    auto first = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_EQ(first->items.at(0).hash, sha512_hex(before));

    // New bytes of the same size in the same file, with the old time put back: nothing says the
    // file changed, so it is not read again.
    {
        // Opening for both input and output overwrites in place without truncating or replacing
        // the file.
        std::ofstream out(jar, std::ios::binary | std::ios::in | std::ios::out);
        out << after;
    }
    // Writing moved the modification time, so it has to be put back before the scan.
    set_modified(jar, 1'600'000'000);
    auto second = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(second) << second.error().message;
    // The old hash and version stand although the file now holds other bytes: a rewrite that keeps
    // both size and time goes unnoticed.
    EXPECT_EQ(second->items.at(0).hash, sha512_hex(before));
    EXPECT_EQ(second->items.at(0).version, "1.0");

    // A new time makes it read again.
    set_modified(jar, 1'600'000'001);
    auto third = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(third) << third.error().message;
    EXPECT_EQ(third->items.at(0).hash, sha512_hex(after));
    // The content is new but the path is the same, so the record keeps its id.
    EXPECT_EQ(third->items.at(0).id, first->items.at(0).id);
    EXPECT_EQ(third->items.at(0).version, "2.0");

    // A damaged cache is only a reason to read every file again.
    {
        std::ofstream out(jar, std::ios::binary | std::ios::in | std::ios::out);
        out << before;
    }
    // Size and time equal those of the third scan, so an intact cache would answer with the hash
    // of the 2.0 jar. Getting the hash of the 1.0 jar shows that the file was read again.
    set_modified(jar, 1'600'000'001);
    fx.put(std::string(kInventoryCacheFile), "{\"files\": [");
    auto fourth = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(fourth) << fourth.error().message;
    EXPECT_EQ(fourth->items.at(0).hash, sha512_hex(before));
}

TEST(ContentInventory, ProviderFileChangedOutsideBecomesTheUsersOwn) {
    ContentInstance fx;
    fx.put("mods/a.jar", fabric_jar("a"));
    auto first = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(first) << first.error().message;
    State recorded = *first;
    // A reference into recorded, used again at the end of the test, so recorded.items must not
    // grow or be replaced before then.
    Item& item = recorded.items.at(0);
    item.provider = item.source = "modrinth";
    item.project = "AANobbMI";
    item.provider_version = "v1";
    item.update = "v2";
    item.dependencies = {"P7dR8mSH"};
    item.pellix_managed = true;
    ASSERT_TRUE(write_content_state(fx.folder, recorded));

    // The same bytes keep the provider's record.
    auto same = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(same) << same.error().message;
    // Whole items are compared, so the update, the dependencies and the managed flag must survive
    // a scan too.
    EXPECT_EQ(same->items, recorded.items);

    // The longer version string changes the size of the jar as well, so noticing the change does
    // not depend on the clock's resolution.
    fx.put("mods/a.jar", fabric_jar("a", "9.9-changed"));
    auto changed = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(changed) << changed.error().message;
    const Item& now = changed->items.at(0);
    // The id stays while everything that tied the item to the provider is dropped: project,
    // provider version, pending update and dependencies.
    EXPECT_EQ(now.id, item.id);
    EXPECT_EQ(now.provider, "local");
    EXPECT_EQ(now.source, "local");
    EXPECT_EQ(now.project, std::nullopt);
    EXPECT_EQ(now.provider_version, std::nullopt);
    EXPECT_EQ(now.update, std::nullopt);
    EXPECT_TRUE(now.dependencies.empty());
    EXPECT_EQ(now.version, "9.9-changed");
}

TEST(ContentInventory, DamagedStateFailsAndIsLeftAsItIs) {
    ContentInstance fx;
    fx.put("mods/a.jar", fabric_jar("a"));
    // Valid JSON, but the item has only an id and a kind. It must be reported as an error and not
    // replaced by a new inventory, which would lose the user's records.
    const std::string damaged = R"({"items": [{"id": "x", "kind": "mod"}]})";
    fx.put("content.json", damaged);
    const auto state = scan_content_inventory(*fx.backend, "pack");
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().code, "metadata");
    EXPECT_EQ(read_file(fx.folder / "content.json"), damaged);
    // The scan gives up without saving its cache either.
    EXPECT_FALSE(fs::exists(fx.folder / kInventoryCacheFile));
}

TEST(ContentInventory, ContentFolderThatIsALinkIsNotEntered) {
    ContentInstance fx;
    fx.dir.write("elsewhere/a.jar", fabric_jar("a"));
    fs::create_symlink(fx.dir / "elsewhere", fx.folder / "mods");
    const auto state = scan_content_inventory(*fx.backend, "pack");
    ASSERT_TRUE(state) << state.error().message;
    // The link is not an error: the scan succeeds and the jar behind it is simply not listed.
    EXPECT_TRUE(state->items.empty());
}

// A staged folder that is no instance of any backend is judged against the record it is handed,
// its new items dated by the clock it is handed.
TEST(ContentInventory, ScansAFolderNoBackendKnows) {
    pellix::testing::TempDir dir;
    pellix::testing::FixedWallClock clock{1'650'000'000};
    core::Runtime runtime;
    const std::string sodium = fabric_jar("sodium");
    dir.write("stage/mods/sodium.jar", sodium);
    // A Forge mod under a Fabric record is still listed, but as "incompatible".
    dir.write("stage/mods/forged.jar", pellix::testing::forge_jar("forged"));
    dir.write("stage/pack-content-files.json",
              R"([{"hash":")" + sha512_hex(sodium) + R"(","path":"mods/sodium.jar"}])");
    // Only the id, loader and game version are filled in; no loader version is set, and the scan
    // has to manage without it.
    core::Instance record;
    record.id = "incoming";
    record.loader = "fabric";
    record.minecraft = "1.20.1";

    // The pool and the clock are passed in directly, where the other tests let the backend supply
    // them.
    const auto state = scan_content_folder(dir / "stage", record, runtime.blocking, clock);
    ASSERT_TRUE(state) << state.error().message;
    const auto items = by_path(*state);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.at("mods/sodium.jar").source, "pack");
    EXPECT_EQ(items.at("mods/sodium.jar").compatibility, "possible");
    EXPECT_EQ(items.at("mods/forged.jar").source, "local");
    EXPECT_EQ(items.at("mods/forged.jar").compatibility, "incompatible");
    for (const auto& [path, item] : items)
        EXPECT_EQ(item.installed, 1'650'000'000u) << path;
    // The state is saved into the staged folder itself, so it moves along with that folder.
    EXPECT_EQ(*read_content_state(dir / "stage"), *state);
}

TEST(ContentInventory, UnknownInstanceFails) {
    ContentInstance fx;
    // The id would lead out of the instances folder, and it is refused for that with its own error
    // code.
    const auto state = scan_content_inventory(*fx.backend, "../pack");
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().code, "unsafe_path");
}

}  // namespace
}  // namespace pellix::content

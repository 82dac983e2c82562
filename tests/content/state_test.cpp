/*
 * Checks the content state file, the rules that derive paths and counts from items, and the
 * listing of worlds. State tests build a State in memory, write it into a temporary folder as
 * content.json and read it back, or place a hand-made file there and look at the error. The two
 * sample builders supply the data for the round trip and for the path tests. Filesystem tests use
 * real links, pipes and file times, so they depend on POSIX calls.
 */
#include "content/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/error_codes.h"
#include "support/temp_dir.h"

namespace pellix::content {
namespace {

namespace fs = std::filesystem;
using pellix::testing::read_file;
using pellix::testing::TempDir;

// Sets only part of the item: enabled, missing, provider_version, icon and a few others keep their
// defaults. The key order test relies on that to see an unset optional written as null, and the
// disabled store test relies on the item starting out enabled.
Item sample_item() {
    Item item;
    item.installed = 1700000000;
    item.provider = "modrinth";
    item.id = "6a1f6f2e-8c44-4c8e-9a55-2f1b7c0d9e11";
    item.name = "Sodium";
    item.version = "0.5.8";
    item.kind = core::ContentKind::mod;
    item.path = "mods/sodium.jar";
    item.source = "modrinth";
    item.hash = std::string(128, 'a');
    item.size = 1234;
    item.project = "AANobbMI";
    item.mod_ids = {"sodium"};
    item.compatibility = "possible";
    item.dependencies = {"P7dR8mSH"};
    return item;
}

// Builds a state where optional values occur both set and unset, so a round trip that loses either
// form breaks the equality check. The second item differs from the first in id, project, path and
// kind, and is disabled.
State sample_state() {
    State state;
    state.items.push_back(sample_item());
    Item disabled = sample_item();
    disabled.id = "0b7d2c1a-3e4f-4a5b-8c6d-7e8f9a0b1c2d";
    disabled.enabled = false;
    disabled.project.reset();
    disabled.path = "resourcepacks/Faithful 32x.zip";
    disabled.kind = core::ContentKind::resourcepack;
    state.items.push_back(disabled);
    // Reads the id back from the stored item, so the items have to be pushed before this line.
    state.history.push_back({1700000100, "install", {"Sodium"}, {state.items[0].id}});
    Snapshot snapshot;
    snapshot.id = "9c8b7a6d-5e4f-4321-8abc-def012345678";
    snapshot.timestamp = 1700000050;
    snapshot.action = "pack_update";
    snapshot.items = {state.items[0]};
    snapshot.suppressed_pack_paths = {"mods/old.jar"};
    PackSnapshot pack;
    pack.version_id = "v1";
    pack.version_name = "1.0";
    // Metadata maps a file name to an optional hash. The entry without a hash must survive as a
    // key with a null value; leaving it out would make the state that is read back differ.
    pack.metadata = {{"modrinth.index.json", std::string(128, 'b')}, {"pellix-instance.json", std::nullopt}};
    pack.additions = {{"config/a.toml", std::string(128, 'c')}};
    snapshot.pack = pack;
    state.snapshots.push_back(snapshot);
    state.suppressed_pack_paths = {"mods/old.jar"};
    return state;
}

TEST(ContentState, ItemIsWrittenWithAllFieldsInOrder) {
    const auto json = content_item_to_json(sample_item());
    std::vector<std::string> keys;
    // The expected list is not alphabetical, so this passes only if the returned JSON type keeps
    // insertion order. The default nlohmann::json object sorts its keys and would fail here.
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"installed",
                                              "provider",
                                              "id",
                                              "name",
                                              "version",
                                              "kind",
                                              "path",
                                              "enabled",
                                              "source",
                                              "hash",
                                              "size",
                                              "project",
                                              "provider_version",
                                              "icon",
                                              "loader",
                                              "mod_ids",
                                              "compatibility",
                                              "missing",
                                              "pellix_managed",
                                              "update",
                                              "dependencies"}));
    // An unset optional is written as an explicit null and its key stays in the object.
    EXPECT_TRUE(json["provider_version"].is_null());
    EXPECT_EQ(json["project"], "AANobbMI");
}

TEST(ContentState, WriteThenReadGivesTheSameStateAndPrettyText) {
    TempDir dir;
    const State state = sample_state();
    ASSERT_TRUE(write_content_state(dir.path(), state));
    const std::string text = read_file(dir / "content.json");
    // The prefix pins three things at once: two-space indentation, items as the first member, and
    // installed as the first member of an item.
    EXPECT_TRUE(text.starts_with("{\n  \"items\": [\n    {\n      \"installed\": 1700000000,")) << text;
    const auto back = read_content_state(dir.path());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, state);
    const auto json = content_state_to_json(state);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"items", "history", "snapshots", "suppressed_pack_paths"}));
    EXPECT_TRUE(json["snapshots"][0]["pack"]["metadata"]["pellix-instance.json"].is_null());
    // Additions are written as an array of [path, hash] pairs, so [0][0] is the path of the first
    // one. Metadata above is an object keyed by file name instead.
    EXPECT_EQ(json["snapshots"][0]["pack"]["additions"][0][0], "config/a.toml");
}

// Covers three forms of "no usable file": nothing there, a symbolic link and a named pipe. They
// succeed with a default State, unlike a regular file with bad content, which is an error.
TEST(ContentState, AbsentOrNonRegularFileIsAnEmptyState) {
    TempDir dir;
    auto read = read_content_state(dir.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, State{});

    // A link to a valid state is not followed.
    TempDir other;
    // The link target holds a full sample state, so a reader that followed the link would return
    // items and fail the comparison.
    ASSERT_TRUE(write_content_state(other.path(), sample_state()));
    fs::create_symlink(other / "content.json", dir / "content.json");
    read = read_content_state(dir.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, State{});
    // The name must be free again, because mkfifo fails when the path already exists, even as a
    // link.
    fs::remove(dir / "content.json");

    // Opening a pipe for reading normally blocks until a writer appears. A reader that did so here
    // would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "content.json").c_str(), 0600), 0);
    read = read_content_state(dir.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, State{});
}

// A damaged file must give an error and not an empty state, since a caller that took it for empty
// could write over the user's records. The final comparison shows that reading left the text
// untouched.
TEST(ContentState, DamagedFileFailsAndIsLeftAsItIs) {
    struct Case {
        const char* text;
        const char* message_part;
    };
    // The rows go from broken syntax to wrong shape: cut-off text, a string where an object
    // belongs, a missing required field, a repeated field, a pair with one element, and a negative
    // size. Only a fragment of the message is compared, so the rest of its wording may change.
    const Case cases[] = {
        {"{\"items\": [", "unexpected end of input"},
        {"\"items\"", "struct State"},
        {"{\"items\": [{\"id\": \"x\", \"kind\": \"mod\"}]}", "missing field `path`"},
        {"{\"items\": [], \"items\": []}", "duplicate field `items`"},
        {"{\"snapshots\": [{\"id\": \"s\", \"pack\": {\"additions\": [[\"a\"]]}}]}", "invalid length 1"},
        {"{\"items\": [{\"id\": \"x\", \"kind\": \"mod\", \"path\": \"mods/a.jar\", \"size\": -1}]}", "size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        dir.write("content.json", c.text);
        const auto read = read_content_state(dir.path());
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().message.find(c.message_part), std::string::npos) << read.error().message;
        EXPECT_EQ(read_file(dir / "content.json"), c.text);
    }
}

// An item needs only id, kind and path here. The unknown members "future" and "extra" are passed
// over at both levels, and an item that doesn't mention enabled counts as enabled.
TEST(ContentState, UnknownMembersAreSkippedAndMissingOnesKeepDefaults) {
    const auto state = parse_content_state(
        R"({"items": [{"id": "x", "kind": "mod", "path": "mods/a.jar", "future": 1}], "extra": true})");
    ASSERT_TRUE(state) << state.error().message;
    ASSERT_EQ(state->items.size(), 1u);
    EXPECT_TRUE(state->items[0].enabled);
    EXPECT_FALSE(state->items[0].missing);
    EXPECT_TRUE(state->history.empty());
}

TEST(ContentItems, CountsWhatDidNotComeWithThePackAndFindsAShaderLoader) {
    std::vector<Item> items(4);
    items[0].source = "pack";
    items[1].source = "local";
    items[2].source = "curseforge";
    // The source is compared with exact case: "Pack" is not "pack", so it counts as the user's and
    // the result is 3 of 4.
    items[3].source = "Pack";
    EXPECT_EQ(count_user_items(items), 3u);

    struct Case {
        std::vector<std::string> mod_ids;
        core::ContentKind kind;
        bool enabled;
        bool missing;
        bool loader;
    };
    // Iris or Oculus may stand anywhere in the id list. The last three rows keep "iris" and change
    // one condition each: disabled, missing, or not a mod. Any of these is enough for the answer
    // to be false.
    const Case cases[] = {
        {{"sodium", "iris"}, core::ContentKind::mod, true, false, true},
        {{"oculus"}, core::ContentKind::mod, true, false, true},
        {{"sodium"}, core::ContentKind::mod, true, false, false},
        {{"iris"}, core::ContentKind::mod, false, false, false},
        {{"iris"}, core::ContentKind::mod, true, true, false},
        {{"iris"}, core::ContentKind::resourcepack, true, false, false},
    };
    for (const Case& c : cases) {
        Item item;
        item.mod_ids = c.mod_ids;
        item.kind = c.kind;
        item.enabled = c.enabled;
        item.missing = c.missing;
        EXPECT_EQ(has_shader_loader(std::vector<Item>{item}), c.loader) << c.mod_ids.front();
    }
}

TEST(ContentFolders, FolderForEachKind) {
    struct Case {
        const char* kind;
        std::optional<std::string> world;
        // Holds the expected folder when message is empty and the expected error code otherwise;
        // the loop below picks the branch by that.
        std::string folder_or_code;
        std::string message;
    };
    // Only a datapack needs a world: the shader row passes one and it has no effect. An empty
    // world name is treated like an absent one, while a name with either kind of slash is refused
    // because it would add path levels below saves.
    const Case cases[] = {
        {"mod", std::nullopt, "mods", ""},
        {"shader", "ignored", "shaderpacks", ""},
        {"resourcepack", std::nullopt, "resourcepacks", ""},
        {"datapack", "My World", "saves/My World/datapacks", ""},
        {"datapack", std::nullopt, "world_required", "Select an existing world"},
        {"datapack", "", "world_required", "Select an existing world"},
        {"datapack", "a/b", "unsafe_path", "Invalid world name"},
        {"datapack", "a\\b", "unsafe_path", "Invalid world name"},
        {"plugin", std::nullopt, "content_type", "Unsupported content type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto folder = content_folder_for_kind(core::parse_content_kind(c.kind), c.world);
        if (c.message.empty()) {
            ASSERT_TRUE(folder) << folder.error().message;
            EXPECT_EQ(*folder, c.folder_or_code);
        } else {
            ASSERT_FALSE(folder);
            EXPECT_EQ(folder.error().code, c.folder_or_code);
            EXPECT_EQ(folder.error().message, c.message);
        }
    }
}

// The disabled location is built from the item id and the last part of its path. For
// "saves/W/datapacks/pack.zip" only "pack.zip" is kept, and the id folder keeps equal file names
// of different items apart. The path field itself still names the enabled location.
TEST(ContentFolders, DisabledItemLivesInTheDisabledStore) {
    Item item = sample_item();
    EXPECT_EQ(item_file_path(item), "mods/sodium.jar");
    item.enabled = false;
    EXPECT_EQ(item_file_path(item),
              ".pellix-content/disabled/6a1f6f2e-8c44-4c8e-9a55-2f1b7c0d9e11/sodium.jar");
    item.path = "saves/W/datapacks/pack.zip";
    EXPECT_EQ(item_file_path(item), ".pellix-content/disabled/6a1f6f2e-8c44-4c8e-9a55-2f1b7c0d9e11/pack.zip");
}

TEST(ContentWorlds, ListsFoldersWithALevelFile) {
    TempDir dir;
    // A missing saves folder is an empty list, not an error.
    EXPECT_EQ(*list_worlds(dir.path()), nlohmann::json::array());

    dir.write("saves/Alpha/level.dat", "x");
    // This entry and the next ones must stay out of the list: a folder without level.dat, one
    // whose level.dat is itself a folder, a loose file, and a link to a folder that would
    // otherwise qualify.
    dir.write("saves/NoLevel/region/r.0.0.mca", "x");
    fs::create_directories(dir / "saves/FolderLevel/level.dat");
    dir.write("saves/loose.txt", "x");
    dir.write("elsewhere/Linked/level.dat", "x");
    fs::create_symlink(dir / "elsewhere/Linked", dir / "saves/Linked");
    // A level.dat that is a link to a file counts.
    dir.write("elsewhere/real.dat", "x");
    fs::create_directories(dir / "saves/Beta");
    fs::create_symlink(dir / "elsewhere/real.dat", dir / "saves/Beta/level.dat");
    const auto before_1970 = dir.write("saves/Old/level.dat", "x");
    // The pair is access time, then modification time. Minus 100 seconds lies before the epoch,
    // and such a time is expected to come out as null while the world stays listed.
    const timespec times[2] = {{-100, 0}, {-100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, before_1970.c_str(), times, 0), 0);
    const timespec recent[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "saves/Alpha/level.dat").c_str(), recent, 0), 0);

    const auto worlds = list_worlds(dir.path());
    ASSERT_TRUE(worlds) << worlds.error().message;
    std::map<std::string, nlohmann::json> by_name;
    for (const auto& world : *worlds)
        by_name[world["name"].get<std::string>()] = world["modified"];
    // The count is asserted first because operator[] on the map inserts a null for an absent name,
    // which looks the same as the null expected for "Old".
    ASSERT_EQ(by_name.size(), 3u) << worlds->dump();
    EXPECT_EQ(by_name["Alpha"], 1700000000);
    EXPECT_TRUE(by_name.contains("Beta"));
    EXPECT_TRUE(by_name["Old"].is_null());
}

// A linked saves folder fails the whole call, whereas a linked world inside a real saves folder is
// merely left out.
TEST(ContentWorlds, SavesThatIsALinkIsRefused) {
    TempDir dir;
    dir.write("real/W/level.dat", "x");
    fs::create_symlink(dir / "real", dir / "saves");
    const auto worlds = list_worlds(dir.path());
    ASSERT_FALSE(worlds);
    EXPECT_EQ(worlds.error().code, core::codes::kUnsafePath);
}

}  // namespace
}  // namespace pellix::content

/*
 * Runs the commands that list, change, roll back, pick, inspect and import the content of an
 * instance named "pack". Most tests write real jars and zips, call a command and compare its JSON
 * answer with the folder on disk and with the events sent to the page. The item IDs that an action
 * needs come from the state answered by an inventory, so the inventory has to run first. Several
 * tests take a busy mark themselves to stand for another operation that holds the instance.
 */
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "core/busy.h"
#include "edit_fixture.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
namespace core = pellix::core;
using nlohmann::json;
using pellix::testing::EditCommandTest;
using pellix::testing::make_zip;

// Makes a jar that holds nothing but Fabric metadata. The ID doubles as the name, which lets
// names() and id_of() look for it. Both arguments are pasted into the JSON unescaped, so `id` must
// be plain text and `depends` the text of a whole JSON object, such as {"missing-lib": "*"}.
std::string fabric_jar(std::string_view id, std::string_view depends = "{}") {
    return make_zip({{"fabric.mod.json", std::string(R"({"id": ")") + std::string(id) + R"(", "name": ")" +
                                             std::string(id) + R"(", "version": "1.0", "depends": )" +
                                             std::string(depends) + "}"}});
}

class ContentManagerTest : public EditCommandTest {
  protected:
    ContentManagerTest() { add_instance("pack"); }

    // Returns null after a recorded failure when the command is refused.
    json inventory() {
        const auto answer = call("content_inventory", {{"id", "pack"}});
        EXPECT_TRUE(answer.ok) << answer.text;
        return answer.ok ? answer.json() : json();
    }
    // Marks a disabled item with a suffix, as in "sodium (off)", so one comparison covers both
    // which items there are and whether they are on. Sorted, because the order of the items is not
    // under test.
    static std::vector<std::string> names(const json& state) {
        std::vector<std::string> out;
        for (const json& item : state["items"])
            out.push_back(item["name"].get<std::string>() + (item["enabled"].get<bool>() ? "" : " (off)"));
        std::ranges::sort(out);
        return out;
    }
    // Gives an empty string if no item has the name.
    static std::string id_of(const json& state, std::string_view name) {
        for (const json& item : state["items"])
            if (item["name"] == name) return item["id"];
        return "";
    }
    // Counts from the start of the test and matches the payload text exactly, so the expected
    // numbers grow from one check to the next. An inventory does not add to them.
    std::size_t content_changes() {
        return std::ranges::count_if(events.named("content-changed"),
                                     [](const auto& e) { return e.payload == R"({"id":"pack"})"; });
    }
};

TEST_F(ContentManagerTest, InventoryRescansAnIdleInstanceAndShowsTheStoredStateOfABusyOne) {
    put("pack", "mods/sodium.jar", fabric_jar("sodium"));
    const json first = inventory();
    EXPECT_EQ(names(first), std::vector<std::string>{"sodium"});
    // Parsed as ordered_json, because the plain json type sorts its keys and would lose the order
    // in which the members were sent.
    EXPECT_EQ(nlohmann::ordered_json::parse(call("content_inventory", {{"id", "pack"}}).text).begin().key(),
              "items");
    // The scan stores its result here, and this is what a busy instance answers with below.
    EXPECT_TRUE(fs::exists(folder("pack") / "content.json"));

    put("pack", "mods/lithium.jar", fabric_jar("lithium"));
    {
        // While another operation holds the instance, the answer is content.json as it stands.
        auto mark = core::mark_instance_busy(backend, "pack").value();
        // The new lithium.jar is on disk but not in the stored state, so an answer equal to the
        // first one proves that no scan took place.
        EXPECT_EQ(inventory(), first);
    }
    // The mark went with its scope, so the instance is idle again and the scan finds lithium.
    EXPECT_EQ(names(inventory()), (std::vector<std::string>{"lithium", "sodium"}));
}

TEST_F(ContentManagerTest, InventoryNamesEachKindAndKeepsAKindItDoesNotKnow) {
    const std::string mcmeta = R"({"pack": {"pack_format": 15, "description": "P"}})";
    put("pack", "mods/sodium.jar", fabric_jar("sodium"));
    // Resource packs and data packs carry the same pack.mcmeta. What differs is the folder they
    // lie in and whether they hold `assets` or `data`.
    put("pack", "resourcepacks/textures.zip", make_zip({{"pack.mcmeta", mcmeta}, {"assets/x/a.json", "{}"}}));
    put("pack", "shaderpacks/bsl.zip", make_zip({{"shaders/composite.fsh", "void main() {}"}}));
    // A folder under saves counts as a world by its level.dat; the worlds test below shows that
    // one without it is left out.
    put("pack", "saves/World/level.dat", "level");
    put("pack", "saves/World/datapacks/tweaks.zip",
        make_zip({{"pack.mcmeta", mcmeta}, {"data/x/a.json", "{}"}}));
    const auto kinds = [](const json& state) {
        std::map<std::string, std::string> out;
        for (const json& item : state["items"])
            out[item["path"]] = item["kind"];
        return out;
    };
    EXPECT_EQ(kinds(inventory()), (std::map<std::string, std::string>{
                                      {"mods/sodium.jar", "mod"},
                                      {"resourcepacks/textures.zip", "resourcepack"},
                                      {"saves/World/datapacks/tweaks.zip", "datapack"},
                                      {"shaderpacks/bsl.zip", "shader"},
                                  }));

    // A kind this program has no name for (written by hand, or by a later version) is listed and
    // stored as it was written.
    const fs::path stored = folder("pack") / "content.json";
    json state = json::parse(pellix::testing::read_file(stored));
    for (json& item : state["items"])
        if (item["path"] == "mods/sodium.jar") item["kind"] = "plugin";
    // Puts the edited kind into the stored state, while the jar itself stays as it was.
    put("pack", "content.json", state.dump(2));
    // The rescan meets a jar it already has on record and must keep the stored kind, not work it
    // out from the file again.
    EXPECT_EQ(kinds(inventory())["mods/sodium.jar"], "plugin");
    // Reads the file again after the rescan, which could have answered with "plugin" and still
    // have stored something else.
    EXPECT_EQ(kinds(json::parse(pellix::testing::read_file(stored)))["mods/sodium.jar"], "plugin");
}

TEST_F(ContentManagerTest, WorldsListsWorldFoldersOnly) {
    // An instance without worlds answers an empty list and not an error.
    EXPECT_EQ(call("content_worlds", {{"id", "pack"}}).json(), json::array());
    put("pack", "saves/Alpha/level.dat", "x");
    // The next three are not worlds: a folder without level.dat, one where level.dat is itself a
    // folder, and a symbolic link, even though that one leads to a real world.
    put("pack", "saves/NoLevel/region/r.0.0.mca", "x");
    fs::create_directories(folder("pack") / "saves/Folder/level.dat");
    fs::create_directory_symlink(folder("pack") / "saves/Alpha", folder("pack") / "saves/Linked");
    const fs::path old = put("pack", "saves/Old/level.dat", "x");
    // Sets access and modification time to 100 seconds before 1970. Only level.dat is changed and
    // not its folder, so the null expected below also shows that `modified` is taken from that
    // file.
    const struct timeval before_1970[2] = {{-100, 0}, {-100, 0}};
    ASSERT_EQ(::utimes(old.c_str(), before_1970), 0);

    json worlds = call("content_worlds", {{"id", "pack"}}).json();
    // Sorted by name here, since the order of the listing is not under test.
    std::sort(worlds.begin(), worlds.end(),
              [](const json& a, const json& b) { return a["name"] < b["name"]; });
    ASSERT_EQ(worlds.size(), 2u) << worlds.dump();
    EXPECT_EQ(worlds[0]["name"], "Alpha");
    EXPECT_TRUE(worlds[0]["modified"].is_number_unsigned());
    EXPECT_EQ(worlds[1], json({{"name", "Old"}, {"modified", nullptr}}));

    // A folder name the instance could not hold on every system fails the whole listing.
    put("pack", "saves/Bad./level.dat", "x");
    EXPECT_EQ(code_of(call("content_worlds", {{"id", "pack"}})), "unsafe_path");
    // A bad instance ID gives the same code as a bad world folder.
    EXPECT_EQ(code_of(call("content_worlds", {{"id", "../x"}})), "unsafe_path");
}

TEST_F(ContentManagerTest, ActionsChangeTheFilesAndAlwaysTellThePage) {
    put("pack", "mods/sodium.jar", fabric_jar("sodium"));
    put("pack", "mods/lithium.jar", fabric_jar("lithium"));
    const json state = inventory();
    const std::string sodium = id_of(state, "sodium");

    const auto disabled = call("content_action", {{"id", "pack"}, {"ids", {sodium}}, {"action", "disable"}});
    ASSERT_TRUE(disabled.ok) << disabled.text;
    // Disabling keeps the item in the list as switched off, although its file is no longer found
    // under the old path.
    EXPECT_EQ(names(disabled.json()), (std::vector<std::string>{"lithium", "sodium (off)"}));
    EXPECT_FALSE(fs::exists(folder("pack") / "mods/sodium.jar"));
    EXPECT_EQ(content_changes(), 1u);

    struct Case {
        std::vector<std::string> ids;
        std::string action;
        std::string_view code;
        std::string_view message;
    };
    // The first two cases ask for the same unknown action. With a known ID the action is refused,
    // with a stale one the selection is, so the selection is checked first. An ID given twice also
    // counts as a changed selection.
    for (const Case& c :
         {Case{{sodium}, "toggle", "content_action", "Unsupported action"},
          Case{{"stale"}, "toggle", "content_missing", "Content selection changed; rescan"},
          Case{{sodium, sodium}, "enable", "content_missing", "Content selection changed; rescan"}}) {
        const auto answer = call("content_action", {{"id", "pack"}, {"ids", c.ids}, {"action", c.action}});
        EXPECT_EQ(code_of(answer), c.code) << c.action;
        EXPECT_EQ(message_of(answer), c.message) << c.action;
    }
    // One from the disable and one from each of the three refusals.
    EXPECT_EQ(content_changes(), 4u);
    {
        auto mark = core::mark_instance_busy(backend, "pack").value();
        EXPECT_EQ(code_of(call("content_action", {{"id", "pack"}, {"ids", {sodium}}, {"action", "enable"}})),
                  "instance_in_use");
    }
    // A refusal because the instance is in use tells the page as well, which makes it 5.
    EXPECT_EQ(content_changes(), 5u);
    // None of them is a task.
    EXPECT_TRUE(events.named("activity-task").empty());
    EXPECT_TRUE(events.named("instances-changed").empty());
}

TEST_F(ContentManagerTest, RollbackRestoresTheLastChange) {
    put("pack", "mods/sodium.jar", fabric_jar("sodium"));
    const json state = inventory();
    const auto none = call("content_rollback", {{"id", "pack"}});
    EXPECT_EQ(code_of(none), "content_snapshot");
    EXPECT_EQ(message_of(none), "No content snapshot available");
    // Counted although there was nothing to roll back.
    EXPECT_EQ(content_changes(), 1u);

    // The removal leaves the snapshot that the next rollback restores from.
    ASSERT_TRUE(
        call("content_action", {{"id", "pack"}, {"ids", {id_of(state, "sodium")}}, {"action", "remove"}}).ok);
    EXPECT_FALSE(fs::exists(folder("pack") / "mods/sodium.jar"));
    const auto restored = call("content_rollback", {{"id", "pack"}});
    ASSERT_TRUE(restored.ok) << restored.text;
    EXPECT_EQ(names(restored.json()), std::vector<std::string>{"sodium"});
    EXPECT_TRUE(fs::exists(folder("pack") / "mods/sodium.jar"));
    // The failed rollback, the removal and the rollback that worked.
    EXPECT_EQ(content_changes(), 3u);
}

TEST_F(ContentManagerTest, ChooseAnswersTheLocalPathsInTheDialogsOrder) {
    // With no file list queued for the dialog, the command answers an empty array.
    EXPECT_EQ(call("choose_content_files").json(), json::array());
    ASSERT_EQ(files.shown_filters.size(), 1u);
    ASSERT_EQ(files.shown_filters[0].size(), 1u);
    EXPECT_EQ(files.shown_filters[0][0].name, "Minecraft content");
    EXPECT_EQ(files.shown_filters[0][0].extensions, (std::vector<std::string>{"jar", "zip"}));

    // The second choice has no local path and is dropped. The last has a byte that is not valid
    // UTF-8, which JSON text cannot carry, so it comes back as U+FFFD, the bytes EF BF BD. The
    // answer is made from the path: the display text has a question mark there.
    files.file_lists.push_back(std::vector<core::DialogChoice>{{fs::path("/tmp/b.jar"), "/tmp/b.jar"},
                                                               {std::nullopt, "smb://share/c.jar"},
                                                               {fs::path("/tmp/a.zip"), "/tmp/a.zip"},
                                                               {fs::path("/tmp/\xff.jar"), "/tmp/?.jar"}});
    EXPECT_EQ(call("choose_content_files").json(),
              json({"/tmp/b.jar", "/tmp/a.zip", "/tmp/\xef\xbf\xbd.jar"}));
}

TEST_F(ContentManagerTest, InspectChecksEachFileAgainstTheInstance) {
    put("pack", "mods/sodium.jar", fabric_jar("sodium"));
    const fs::path good = data.write("offered/lithium.jar", fabric_jar("lithium"));
    // Has the mod ID of the installed sodium under another file name, so it can only be found as a
    // duplicate by what is inside it.
    const fs::path twin = data.write("offered/sodium-copy.jar", fabric_jar("sodium"));
    // Depends on a mod that neither the instance nor the offered files have.
    const fs::path needs = data.write("offered/addon.jar", fabric_jar("addon", R"({"missing-lib": "*"})"));

    EXPECT_EQ(call("inspect_content_files", {{"id", "pack"}, {"paths", json::array()}}).json(),
              json::array());
    const auto answer = call("inspect_content_files",
                             {{"id", "pack"}, {"paths", {good.string(), twin.string(), needs.string()}}});
    ASSERT_TRUE(answer.ok) << answer.text;
    const json records = answer.json();
    ASSERT_EQ(records.size(), 3u);
    std::vector<std::string> keys;
    // The page gets the members in a fixed order, which only ordered_json keeps.
    const auto in_order = nlohmann::ordered_json::parse(answer.text);
    for (const auto& [key, value] : in_order[0].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "version", "kind", "loader", "minecraft",
                                              "compatibility", "mod_ids", "file", "issue"}));
    EXPECT_EQ(records[0]["file"], good.string());
    EXPECT_EQ(records[0]["compatibility"], "possible");
    EXPECT_TRUE(records[0]["issue"].is_null());
    // A file that does not fit is still a successful answer: its problem goes into its own record,
    // and the other files are judged as usual.
    for (int i : {1, 2}) {
        EXPECT_EQ(records[i]["compatibility"], "incompatible") << records[i].dump();
        EXPECT_TRUE(records[i]["issue"].is_object()) << records[i].dump();
    }
    EXPECT_EQ(records[1]["issue"]["reason"], "duplicate");

    // One file that cannot be read fails the whole call.
    const auto broken =
        call("inspect_content_files",
             {{"id", "pack"}, {"paths", {good.string(), (data.path() / "offered/none.jar").string()}}});
    EXPECT_FALSE(broken.ok);
    EXPECT_TRUE(broken.json().is_object()) << broken.text;
}

TEST_F(ContentManagerTest, ImportCopiesTheFilesAsATaskAndRefusesAFileAlreadyThere) {
    constexpr std::string_view kTask = "0f9e8d7c-6b5a-4c3d-8e2f-1a0b9c8d7e6f";
    const std::string jar = fabric_jar("lithium");
    const std::string pack =
        make_zip({{"pack.mcmeta", R"({"pack": {"pack_format": 15, "description": "P"}})"},
                  {"assets/minecraft/lang/en_us.json", "{}"}});
    const fs::path mod = data.write("offered/lithium.jar", jar);
    const fs::path textures = data.write("offered/textures.zip", pack);

    const auto imported =
        call("import_content_files",
             {{"id", "pack"}, {"paths", {mod.string(), textures.string()}}, {"taskId", kTask}});
    ASSERT_TRUE(imported.ok) << imported.text;
    // Each entry reads kind, path, source, which checks in one list where a file went and that it
    // is recorded as local.
    std::vector<std::string> placed;
    const json state = imported.json();
    for (const json& item : state["items"])
        placed.push_back(item["kind"].get<std::string>() + " " + item["path"].get<std::string>() + " " +
                         item["source"].get<std::string>());
    std::ranges::sort(placed);
    EXPECT_EQ(placed, (std::vector<std::string>{"mod mods/lithium.jar local",
                                                "resourcepack resourcepacks/textures.zip local"}));
    EXPECT_EQ(pellix::testing::read_file(folder("pack") / "mods/lithium.jar"), jar);
    EXPECT_EQ(pellix::testing::read_file(folder("pack") / "resourcepacks/textures.zip"), pack);
    EXPECT_EQ(events.named("activity-task").back().json().value("status", ""), "completed");
    // The feed has the content change, not a task entry of its own.
    ASSERT_EQ(backend->state.lock()->activity.size(), 1u);
    EXPECT_EQ(backend->state.lock()->activity[0].kind, "content_install");
    // One event for the whole import, not one for each of the two files.
    EXPECT_EQ(content_changes(), 1u);
    EXPECT_FALSE(core::has_busy_marks(*backend));

    // The same file again, a Forge mod and a data pack without a world are refused, each ending its
    // task as failed and still telling the page.
    const fs::path forge =
        data.write("offered/forge.jar", make_zip({{"META-INF/mods.toml",
                                                   "modLoader=\"javafml\"\nloaderVersion=\"[47,)\"\n"
                                                   "[[mods]]\nmodId=\"forgeonly\"\nversion=\"1.0\"\n"}}));
    const fs::path datapack =
        data.write("offered/datapack.zip",
                   make_zip({{"pack.mcmeta", R"({"pack": {"pack_format": 15, "description": "D"}})"},
                             {"data/pellix/functions/hello.mcfunction", "say hi"}}));
    struct Case {
        fs::path file;
        std::string_view code;
    };
    for (const auto& [file, code] : {Case{mod, "content_duplicate"}, Case{forge, "content_incompatible"},
                                     Case{datapack, "world_required"}}) {
        // Taken anew in each round, so the check below asks for exactly one more event for this
        // refusal.
        const std::size_t changes = content_changes();
        const auto refused = call("import_content_files", {{"id", "pack"}, {"paths", {file.string()}}});
        EXPECT_EQ(code_of(refused), code) << file << " " << refused.text;
        EXPECT_EQ(events.named("activity-task").back().json().value("status", ""), "failed") << file;
        EXPECT_EQ(content_changes(), changes + 1) << file;
    }
    // The import that worked and the three refusals.
    EXPECT_EQ(backend->state.lock()->activity.size(), 4u);
    EXPECT_EQ(names(inventory()), (std::vector<std::string>{"lithium", "textures"}))
        << "nothing else arrived";

    // While another operation holds the instance, nothing starts.
    const std::size_t tasks = events.named("activity-task").size();
    // Held to the end of the test. Unlike the refusals above, this one comes before a task exists,
    // so no task event may follow.
    auto mark = core::mark_instance_busy(backend, "pack").value();
    EXPECT_EQ(code_of(call("import_content_files", {{"id", "pack"}, {"paths", {textures.string()}}})),
              "instance_in_use");
    EXPECT_EQ(events.named("activity-task").size(), tasks);
}

// A path that is not absolute would name a file relative to wherever the process runs: both
// commands refuse it before they take the instance, start a task or read anything, even when such
// a file is really there.
TEST_F(ContentManagerTest, InspectAndImportRefuseAPathThatIsNotAbsolute) {
    const fs::path offered = data.write("offered/lithium.jar", fabric_jar("lithium")).parent_path();
    const fs::path before = fs::current_path();
    // From here each relative name in the list, except the empty one, leads to a real jar, so a
    // refusal cannot come from a missing file. The current folder belongs to the whole process, so
    // it is set back further down; the checks in between are non-fatal, so a failure does not skip
    // that.
    fs::current_path(offered);
    const std::size_t tasks = events.named("activity-task").size();
    for (const std::string_view path : {"lithium.jar", "./lithium.jar", "../offered/lithium.jar", ""}) {
        // A good absolute path comes first: one bad path refuses the whole call, wherever it
        // stands.
        const json paths = {(offered / "lithium.jar").string(), path};
        for (const char* command : {"inspect_content_files", "import_content_files"}) {
            const auto answer = call(command, {{"id", "pack"}, {"paths", paths}});
            EXPECT_EQ(code_of(answer), "content_file") << command << " " << path << " " << answer.text;
            EXPECT_EQ(message_of(answer), "Content files must be given by absolute path")
                << command << " " << path;
        }
    }
    fs::current_path(before);
    EXPECT_EQ(events.named("activity-task").size(), tasks);
    // An import refused this early does not tell the page either, unlike one that fails as a task.
    EXPECT_EQ(content_changes(), 0u);
    EXPECT_FALSE(fs::exists(folder("pack") / "mods/lithium.jar"));
    EXPECT_FALSE(core::has_busy_marks(*backend));
    // The same file by its absolute path is inspected as before.
    const auto inspected =
        call("inspect_content_files", {{"id", "pack"}, {"paths", {(offered / "lithium.jar").string()}}});
    ASSERT_TRUE(inspected.ok) << inspected.text;
    EXPECT_EQ(inspected.json()[0]["name"], "lithium");
}

}  // namespace

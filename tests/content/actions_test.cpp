/*
 * Exercises enabling, disabling and removing content items in an instance, and the compatibility
 * check on a proposed item list. Most action tests share a fixture of three scanned Fabric jars
 * whose state moves forward after a successful action, so steps within a test build on one
 * another. Files on disk, stored state and busy marks are checked alongside the returned value.
 * The compatibility test instead builds its items in memory and passes the before and after lists
 * itself.
 */
#include "content/actions.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "content/compatibility.h"
#include "content/inventory.h"
#include "content_fixture.h"
#include "core/busy.h"
#include "support/tree_snapshot.h"
#include "support/zip_writer.h"

namespace pellix::content {
namespace {

namespace fs = std::filesystem;
using pellix::testing::ContentInstance;
using pellix::testing::make_zip;
using pellix::testing::read_file;

using pellix::testing::fabric_jar;

// Returns a reference into state.items, which stops being valid once that state is replaced. With
// duplicate names the first item wins, and an unknown name throws instead of yielding a wrong
// item.
Item& named(State& state, std::string_view name) {
    for (Item& item : state.items)
        if (item.name == name) return item;
    throw std::runtime_error("no item " + std::string(name));
}

// An instance with a library mod and a mod that requires it, both from Modrinth.
struct Library : ContentInstance {
    // The last accepted state: filled by the constructor's scan and replaced by act() on success
    // only.
    State state;
    // Provider, project and dependencies are set by hand after the scan. Dependencies refer to
    // projects, not names: the item "library" gets project "P-library", which is what "user"
    // lists. The result must be written back, because content_action_task is handed only the
    // instance and item ids and not this state.
    Library() {
        put("mods/library.jar", fabric_jar("library"));
        put("mods/user.jar", fabric_jar("user"));
        put("mods/other.jar", fabric_jar("other"));
        state = scan_content_inventory(*backend, "pack").value();
        for (Item& item : state.items) {
            item.provider = "modrinth";
            item.project = "P-" + item.name;
        }
        named(state, "user").dependencies = {"P-library"};
        EXPECT_TRUE(write_content_state(folder, state).has_value());
    }

    // Looks the ids up in the held state, so an item that was removed earlier throws here before
    // the action runs. A refusal is returned with the held state left as it was.
    core::Result<State> act(std::vector<std::string> names, std::string_view action) {
        std::vector<std::string> ids;
        for (const std::string& name : names)
            ids.push_back(named(state, name).id);
        auto next = content_action_task(backend, "pack", ids, action);
        if (next) state = *next;
        return next;
    }
};

TEST(ContentActions, DependantsStayAsTheyAreAndEnablingNeedsTheDependency) {
    Library fx;
    // Read before disabling, because the file leaves this path. The bytes are compared at the
    // disabled location and again after enabling, which proves the jar is moved intact.
    const std::string library_bytes = read_file(fx.folder / "mods/library.jar");
    ASSERT_TRUE(fx.act({"library"}, "disable").has_value());
    EXPECT_FALSE(named(fx.state, "library").enabled);
    EXPECT_TRUE(named(fx.state, "user").enabled) << "disabling a dependency leaves its dependant alone";
    EXPECT_FALSE(fs::exists(fx.folder / "mods/library.jar"));
    EXPECT_EQ(read_file(fx.folder / item_file_path(named(fx.state, "library"))), library_bytes);
    EXPECT_EQ(fx.state.history.back().action, "disable");
    EXPECT_EQ(fx.state.history.back().names, std::vector<std::string>{"library"});

    ASSERT_TRUE(fx.act({"user"}, "disable").has_value());
    // The library is still installed at this point, only disabled, and that is enough for the
    // dependency to count as missing.
    const auto alone = fx.act({"user"}, "enable");
    ASSERT_FALSE(alone.has_value());
    EXPECT_EQ(alone.error().code, "dependency");
    EXPECT_EQ(alone.error().message,
              "user requires library any version; this dependency is not installed or enabled");
    EXPECT_EQ(alone.error().context->at("reason"), "dependency_missing");
    EXPECT_TRUE(fs::exists(fx.folder / item_file_path(named(fx.state, "user")))) << "nothing moved";

    // The dependant is named before its dependency, so the check has to judge the outcome of the
    // whole request and not one item at a time.
    const auto together = fx.act({"user", "library"}, "enable");
    ASSERT_TRUE(together.has_value()) << together.error().message;
    EXPECT_EQ(read_file(fx.folder / "mods/library.jar"), library_bytes);
    EXPECT_TRUE(fs::exists(fx.folder / "mods/user.jar"));

    // Removal follows the same rule as disabling: the enabled dependant does not block it and
    // stays enabled, leaving two of the three items.
    ASSERT_TRUE(fx.act({"library"}, "remove").has_value());
    EXPECT_FALSE(fs::exists(fx.folder / "mods/library.jar"));
    EXPECT_TRUE(named(fx.state, "user").enabled);
    EXPECT_EQ(fx.state.items.size(), 2u);
    EXPECT_EQ(read_content_state(fx.folder).value(), fx.state);
    EXPECT_EQ(fx.backend->state.lock()->activity.back().kind, "content_remove");
    // The finished and refused actions above must leave no working entries with this prefix
    // behind.
    for (const auto& entry : fs::directory_iterator(fx.folder / ".pellix-content"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("change-")) << entry.path();
}

TEST(ContentActions, RefusalsLeaveTheFilesAlone) {
    struct Case {
        std::string_view name;
        std::vector<std::string> names;  // "?" is an id no item has
        std::string_view action;
        std::string_view code;
        std::string_view message;
        // Runs after the fixture's scan and before the tree snapshot, so whatever it changes
        // belongs to the baseline. Null means the fresh fixture is enough.
        void (*prepare)(Library& fx);
    };
    // The first two rows fix the order of checks: "delete" is unsupported in both, yet with an
    // unknown id the selection error wins. Naming one id twice is treated as a changed selection
    // as well.
    const std::vector<Case> cases{
        {"unknown action", {"library"}, "delete", "content_action", "Unsupported action", nullptr},
        {"stale selection before the action",
         {"?"},
         "delete",
         "content_missing",
         "Content selection changed; rescan",
         nullptr},
        {"an id named twice",
         {"library", "library"},
         "disable",
         "content_missing",
         "Content selection changed; rescan",
         nullptr},
        {"missing file",
         {"other"},
         "disable",
         "content_missing",
         "Content file is missing",
         [](Library& fx) { fs::remove(fx.folder / "mods/other.jar"); }},
        {"occupied destination",
         {"other"},
         "enable",
         "content_conflict",
         "Target already exists",
         [](Library& fx) {
             // A failed ASSERT returns from this lambda only, so the case would still go on. The
             // stranger then takes the path that the disabled jar needs in order to come back.
             ASSERT_TRUE(fx.act({"other"}, "disable").has_value());
             fx.put("mods/other.jar", "a stranger");
         }},
        {"duplicate mod id",
         {"other"},
         "enable",
         "content_duplicate",
         "other conflicts with Twin 3.0 (other)",
         [](Library& fx) {
             // The twin arrives after the last scan, so the held state does not list it. The
             // expected message still carries its name and version, which means the action must
             // read the folder afresh.
             ASSERT_TRUE(fx.act({"other"}, "disable").has_value());
             fx.put("mods/twin.jar",
                    make_zip({{"fabric.mod.json", R"({"id": "other", "name": "Twin", "version": "3.0"})"}}));
         }},
    };
    for (const Case& c : cases) {
        Library fx;
        if (c.prepare) c.prepare(fx);
        // Taken after prepare and before the action, so the later comparison shows just what the
        // refused action did.
        const auto before = pellix::testing::snapshot_tree(fx.folder / "mods");
        std::vector<std::string> ids;
        for (const std::string& name : c.names)
            ids.push_back(name == "?" ? "not-an-item" : named(fx.state, name).id);
        const auto result = content_action_task(fx.backend, "pack", ids, c.action);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().code, c.code) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
        EXPECT_EQ(pellix::testing::snapshot_tree(fx.folder / "mods"), before) << c.name;
        // A refusal must also give up the instance's busy mark, or later actions on it would be
        // turned away.
        EXPECT_FALSE(core::has_busy_marks(*fx.backend)) << c.name;
    }
}

TEST(ContentActions, ItemsAlreadyInTheRequestedStateAreSkipped) {
    Library fx;
    const std::size_t history = fx.state.history.size();
    // The jars start out enabled, so this request changes nothing. It still succeeds, without a
    // history entry or a snapshot.
    const auto same = fx.act({"library", "user"}, "enable");
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->history.size(), history);
    EXPECT_TRUE(same->snapshots.empty()) << "nothing to change, no restore point";
}

TEST(ContentActions, ABusyInstanceIsRefused) {
    Library fx;
    // The mark is taken first and kept in held across the call, so the action meets an instance
    // that is already in use.
    auto held = core::mark_instance_busy(fx.backend, "pack");
    ASSERT_TRUE(held.has_value());
    const auto result = fx.act({"library"}, "disable");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "instance_in_use");
}

TEST(ContentActions, PackFilesTheUserTurnsOffStaySuppressedUntilTurnedOn) {
    ContentInstance fx;
    fx.put("mods/pack-mod.jar", fabric_jar("packmod"));
    fx.put("mods/extra.jar", fabric_jar("extra"));
    // This list must be in place before the scan, since it is what gives both jars the source
    // "pack".
    fx.put("pack-content-files.json", R"([{"path": "mods/pack-mod.jar"}, {"path": "mods/extra.jar"}])");
    State state = scan_content_inventory(*fx.backend, "pack").value();
    ASSERT_EQ(named(state, "packmod").source, "pack");
    // The ids are copied out because state is reassigned below. They stay usable after an item has
    // been disabled.
    const std::vector<std::string> pack_mod{named(state, "packmod").id};
    const std::vector<std::string> extra{named(state, "extra").id};

    state = content_action_task(fx.backend, "pack", pack_mod, "disable").value();
    // Repeating the disable must not record the path a second time.
    state = content_action_task(fx.backend, "pack", pack_mod, "disable").value();
    EXPECT_EQ(state.suppressed_pack_paths, std::vector<std::string>{"mods/pack-mod.jar"});
    state = content_action_task(fx.backend, "pack", extra, "remove").value();
    // Removing a pack file suppresses it just as disabling does, and its path is appended after
    // the earlier one. Enabling later takes out only the enabled item's own path.
    EXPECT_EQ(state.suppressed_pack_paths, (std::vector<std::string>{"mods/pack-mod.jar", "mods/extra.jar"}));
    state = content_action_task(fx.backend, "pack", pack_mod, "enable").value();
    EXPECT_EQ(state.suppressed_pack_paths, std::vector<std::string>{"mods/extra.jar"});
    EXPECT_EQ(read_content_state(fx.folder).value().suppressed_pack_paths, state.suppressed_pack_paths);
}

TEST(ContentCompatibility, JudgesOnlyWhatTheChangeMakesActive) {
    ContentInstance fx;
    // Gives the cases a second instance with another loader; "pack" is the Fabric one.
    fx.add_instance("quilt", "quilt", "1.20.1");
    // Both the id and the mod id come from the name, so two calls with one name describe the same
    // item. That is why twin and same_project are given ids of their own.
    const auto mod = [](std::string name, std::string project, bool enabled = true) {
        Item item;
        item.id = "id-" + name;
        item.name = name;
        item.kind = core::ContentKind::mod;
        item.version = "2.0";
        item.provider = "modrinth";
        item.project = std::move(project);
        item.mod_ids = {name};
        item.loader = "fabric";
        item.enabled = enabled;
        return item;
    };
    struct Case {
        std::string_view name;
        std::string_view instance;
        std::vector<Item> current;
        std::vector<Item> resulting;
        std::string_view code;  // empty: no finding
        std::string_view reason;
    };
    Item forge = mod("forgemod", "F");
    forge.loader = "forge";
    // Same mod id but another project, which is a conflict. The next item shares both mod id and
    // project, so it passes as a new version.
    Item twin = mod("sodium", "S2");
    twin.id = "id-twin";
    Item same_project = mod("sodium", "S");
    same_project.id = "id-sodium-new";
    Item user = mod("user", "U");
    user.dependencies = {"L"};
    Item user_off = user;
    user_off.enabled = false;
    Item library = mod("library", "L");
    Item library_off = mod("library", "L", false);
    // Findings concern items that are active in resulting but were not in current. In the last row
    // "user" lacks its dependency in both lists and the added item is disabled, so nothing is
    // reported. The dependency rows differ only in whether the library is turned on along with its
    // dependant.
    const std::vector<Case> cases{
        {"another loader's mod", "pack", {}, {forge}, "content_incompatible", "loader"},
        {"a Fabric mod in a Quilt instance", "quilt", {}, {mod("a", "A")}, "", ""},
        {"a mod id taken by another project",
         "pack",
         {mod("sodium", "S")},
         {mod("sodium", "S"), twin},
         "content_duplicate",
         "duplicate"},
        {"a new version of the same project", "pack", {}, {mod("sodium", "S"), same_project}, "", ""},
        {"a disabled copy shares the id", "pack", {}, {mod("x", "X"), mod("x", "X2", false)}, "", ""},
        {"a dependency that is off",
         "pack",
         {user_off, library_off},
         {user, library_off},
         "dependency",
         "dependency_missing"},
        {"a dependency turned on with it", "pack", {user_off, library_off}, {user, library}, "", ""},
        {"an old problem is not judged again", "pack", {user}, {user, mod("b", "B", false)}, "", ""},
    };
    for (const Case& c : cases) {
        const auto checked = check_content_compatibility(*fx.backend, c.instance, c.current, c.resulting, {});
        if (c.code.empty()) {
            // The streamed error() is evaluated only if the expectation fails, when there is an
            // error to read.
            EXPECT_TRUE(checked.has_value()) << c.name << ": " << checked.error().message;
            continue;
        }
        ASSERT_FALSE(checked.has_value()) << c.name;
        EXPECT_EQ(checked.error().code, c.code) << c.name;
        EXPECT_EQ(checked.error().context->at("reason"), c.reason) << c.name;
    }
    // The same mismatch with a staged file supplied. This test does not write x.jar, and the
    // loader finding is still the one reported.
    const auto staged =
        check_content_compatibility(*fx.backend, "pack", {}, std::vector<Item>{forge},
                                    std::vector<StagedContentFile>{{forge, fx.dir / "x.jar"}});
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error().message, "forgemod requires forge; this instance uses fabric");
}

}  // namespace
}  // namespace pellix::content

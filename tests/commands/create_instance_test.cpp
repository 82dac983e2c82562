/*
 * Creates and prepares instances through the command layer and checks what is left afterwards: the
 * reply, the folders on disk, the catalogue, the task, the activity entries and the emitted
 * events. vanilla() supplies a valid request that the tests send as it is or alter, and its fixed
 * ids let them find the resulting folder, record and task. The fixture's version_step decides how
 * the work goes: it can fail, be held midway, or report how often it ran. Tests of a cancel start
 * the command in the background, wait until the held step is reached, cancel, and then wait for
 * the answer. Several tests also check that no busy mark outlives its command.
 */
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/instance_commands.h"
#include "core/busy.h"
#include "core/tasks.h"
#include "dispatch_fixture.h"

namespace {

using nlohmann::json;
using pellix::testing::CommandTest;
namespace commands = pellix::commands;
namespace core = pellix::core;
namespace fs = std::filesystem;

// Used as the request id, and so also as the instance's id, folder name and catalogue key.
constexpr std::string_view kId = "7d444840-9dc0-11d1-b245-5ffdce74fad2";
// Differs from the request id, so that an event carrying the wrong one of the two is noticed:
// progress events carry the instance's id, task events this one.
constexpr std::string_view kTask = "c56a4180-65aa-42ec-a945-5fd21dec0538";

// The blanks around the name are deliberate: the created instance has to be called "My World".
// There is no loaderVersion, as vanilla needs none.
json vanilla(std::string_view id = kId) {
    return {{"name", "  My World  "},
            {"minecraft", "1.21.1"},
            {"loader", "vanilla"},
            {"requestId", id},
            {"taskId", kTask}};
}

// Lists the names in a folder. With the error code, a folder that cannot be opened gives an empty
// list instead of an exception, and sorting is needed because directory iteration has no fixed
// order.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

class CreateInstanceTest : public CommandTest {
  protected:
    bool catalogued(std::string_view id) {
        // The named guard keeps the state locked until the search is over.
        auto state = backend->state.lock();
        return std::ranges::any_of(state->instance_catalog,
                                   [&](const core::Instance& i) { return i.id == id; });
    }
    std::vector<std::string> activity_kinds() {
        std::vector<std::string> kinds;
        for (const auto& entry : backend->state.lock()->activity)
            kinds.push_back(entry.kind);
        return kinds;
    }
};

// Each row changes a valid request in one respect, so a refusal can only come from that change.
TEST_F(CreateInstanceTest, RefusesBadArgumentsBeforeMarkingAnything) {
    struct Case {
        json change;
        std::string_view code;
        std::string_view message;
    };
    // One character over the limit of 256.
    const std::string long_name(257, 'n');
    // 256 characters of two UTF-8 bytes each, 512 bytes in all: over the limit if bytes were
    // counted, exactly at it in characters.
    std::string wide_name;
    for (int i = 0; i < 256; ++i)
        wide_name += "ж";
    // The rows sit at the edges of the rules: U+3000 is a blank that is not ASCII, "Fabric" shows
    // that loader names are case-sensitive, and "forge" comes without a loader version. The braced
    // id gets a different message from "not-a-uuid", because it is refused by a later check.
    const std::array<Case, 12> cases{{
        {{{"name", "   "}}, "instance", "Instance name required (up to 256 characters)"},
        {{{"name", "\u3000\t"}}, "instance", "Instance name required (up to 256 characters)"},
        {{{"name", long_name}}, "instance", "Instance name required (up to 256 characters)"},
        {{{"minecraft", ""}}, "loader_incompatible", "Choose a supported Minecraft and loader version"},
        {{{"minecraft", "1.21 1"}}, "loader_incompatible", "Choose a supported Minecraft and loader version"},
        {{{"minecraft", std::string(97, '1')}},
         "loader_incompatible",
         "Choose a supported Minecraft and loader version"},
        {{{"loader", "Fabric"}, {"loaderVersion", "0.16.5"}},
         "loader_incompatible",
         "Choose a supported Minecraft and loader version"},
        {{{"loader", "forge"}}, "loader_incompatible", "Choose a supported Minecraft and loader version"},
        {{{"loader", "fabric"}, {"loaderVersion", "0.16/5"}},
         "loader_incompatible",
         "Choose a supported Minecraft and loader version"},
        {{{"requestId", "not-a-uuid"}}, "instance", "Invalid creation request ID"},
        {{{"requestId", "{7d444840-9dc0-11d1-b245-5ffdce74fad2}"}}, "unsafe_path", "Invalid instance ID"},
        {{{"taskId", "task-1"}}, "task", "Invalid task ID"},
    }};
    for (const auto& [change, code, message] : cases) {
        json args = vanilla();
        // update() overwrites the keys it finds and adds the others, so a row can also bring a
        // loaderVersion that vanilla() does not have.
        args.update(change);
        const auto answer = call("create_instance", args);
        EXPECT_EQ(code_of(answer), code) << args.dump();
        EXPECT_EQ(message_of(answer), message) << args.dump();
        // Checked after each row, so a mark left by one refusal cannot be blamed on another.
        EXPECT_FALSE(core::has_busy_marks(*backend)) << args.dump();
    }
    // Only the braced id got as far as a busy mark; none got a task or a folder.
    EXPECT_TRUE(backend->tasks.lock()->empty());
    EXPECT_TRUE(events.named("instances-changed").empty());
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});

    // 256 characters are accepted however many bytes they take.
    json wide = vanilla();
    wide["name"] = wide_name;
    const auto accepted = call("create_instance", wide);
    ASSERT_TRUE(accepted.ok) << accepted.text;
    EXPECT_EQ(accepted.json().value("name", ""), wide_name);
}

TEST_F(CreateInstanceTest, CreatesAVanillaInstanceReadyToPlay) {
    const auto answer = call("create_instance", vanilla());
    ASSERT_TRUE(answer.ok) << answer.text;
    const json created = answer.json();
    EXPECT_EQ(created.value("id", ""), kId);
    EXPECT_EQ(created.value("name", ""), "My World");
    EXPECT_EQ(created.value("provider", ""), "vanilla");
    EXPECT_EQ(created.value("status", ""), "ready");
    // The key is present with a null value for an instance without a loader.
    EXPECT_EQ(created["loader_version"], nullptr);
    const fs::path folder = instances() / std::string(kId);
    EXPECT_EQ(created.value("directory", ""), folder.string());
    // The whole listing is compared, so a leftover working file in the new folder would fail the
    // test as well.
    EXPECT_EQ(entries(folder),
              (std::vector<std::string>{"config", "instance.json", "logs", "mods", "resourcepacks",
                                        "runtime.json", "saves", "screenshots", "shaderpacks"}));
    // Only the new folder: the journal is gone.
    EXPECT_EQ(entries(instances()), std::vector<std::string>{std::string(kId)});
    EXPECT_EQ(core::load_instance(*backend, kId)->status, "ready");
    EXPECT_TRUE(catalogued(kId));

    // The task's progress reached the interface in order, ending completed.
    std::vector<std::string> names;
    // Other events may come in between; only these three kinds are kept, in the order in which
    // they were emitted.
    for (const auto& event : events.events())
        if (event.name == "backend-progress" || event.name == "activity-task" ||
            event.name == "instances-changed")
            names.push_back(event.name);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names.front(), "activity-task");
    EXPECT_EQ(names.back(), "instances-changed");
    EXPECT_NE(std::ranges::find(names, "backend-progress"), names.end());
    const auto progress = events.named("backend-progress");
    EXPECT_EQ(progress.front().json().value("id", ""), kId);
    const json last_task = events.named("activity-task").back().json();
    EXPECT_EQ(last_task.value("id", ""), kTask);
    EXPECT_EQ(last_task.value("status", ""), "completed");
    EXPECT_EQ(last_task.value("percent", 0.0), 100.0);
    EXPECT_EQ(activity_kinds(), std::vector<std::string>{"instance_installed"});
    EXPECT_FALSE(core::has_busy_marks(*backend));

    // The same request again finds the instance.
    json again = vanilla();
    // Without the task id the second request shares nothing but its request id with the first
    // task, so the refusal has to come from the request id.
    again.erase("taskId");
    const auto duplicate = call("create_instance", again);
    EXPECT_EQ(code_of(duplicate), "content_duplicate");
    EXPECT_EQ(message_of(duplicate), "This creation request already has an instance");
    EXPECT_EQ(activity_kinds().back(), "operation_failed");
}

TEST_F(CreateInstanceTest, CreatesAFabricInstanceAfterCheckingTheCatalogue) {
    json args = vanilla();
    args["loader"] = "fabric";
    args["loaderVersion"] = "0.15.11";
    // Without a request id the command has to make up the instance's id itself.
    args.erase("requestId");
    const auto answer = call("create_instance", args);
    ASSERT_TRUE(answer.ok) << answer.text;
    const std::string id = answer.json().value("id", "");
    // The length is checked too, since a UUID in braces has 38 characters and the bare form 36.
    EXPECT_TRUE(core::is_uuid_text(id) && id.size() == 36) << id;
    // Comparing the id with its own lower-case copy shows that it holds no capital letters.
    EXPECT_EQ(id, [&] {
        std::string lower = id;
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower;
    }());
    EXPECT_EQ(answer.json().value("loader", ""), "fabric");
    EXPECT_EQ(answer.json().value("loader_version", ""), "0.15.11");
    EXPECT_TRUE(fs::is_directory(instances() / id / "mods"));
}

// Unlike the malformed arguments above, "9.9.9" is well formed and is refused only after the task
// has started. The task therefore exists and ends failed, while the version step has not run.
TEST_F(CreateInstanceTest, AnUnlistedLoaderVersionFailsInsideTheTaskAndLeavesNothing) {
    json args = vanilla();
    args["loader"] = "quilt";
    args["loaderVersion"] = "9.9.9";
    const auto answer = call("create_instance", args);
    EXPECT_EQ(code_of(answer), "loader_incompatible");
    EXPECT_EQ(message_of(answer), "quilt 9.9.9 is not available for Minecraft 1.21.1");
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});
    EXPECT_FALSE(catalogued(kId));
    EXPECT_EQ(core::find_task(*backend, kTask)->status, core::TaskStatus::failed);
    EXPECT_EQ(version_step.runs, 0);
}

TEST_F(CreateInstanceTest, AFailedPreparationLeavesNoFolderAndNoCatalogueRecord) {
    version_step.fail = true;
    const auto answer = call("create_instance", vanilla());
    EXPECT_EQ(code_of(answer), "verification");
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});
    EXPECT_FALSE(catalogued(kId));
    // The listing is asked as well as the catalogue in the backend's state, so a record surviving
    // in either would be seen.
    auto listed = core::list_instances(*backend);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_FALSE(core::has_busy_marks(*backend));
}

TEST_F(CreateInstanceTest, ASecondCreationWaitsForNothingAndIsRefusedWhileTheFirstRuns) {
    // Holding the step keeps the first creation unfinished for as long as the test needs. Waiting
    // for `reached` makes sure that the second request really overlaps it.
    version_step.hold = true;
    auto first = start("create_instance", vanilla());
    ASSERT_TRUE(eventually([&] { return version_step.reached.load(); }));
    // A different id, so the refusal is not about a repeated request: one running creation blocks
    // another.
    json other = vanilla("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    other.erase("taskId");
    const auto refused = call("create_instance", other);
    EXPECT_EQ(code_of(refused), "instance_in_use");
    EXPECT_EQ(message_of(refused), "This instance is already preparing or running");

    // Cancel midway: the task ends cancelled and the instances folder is as it was.
    EXPECT_EQ(call("cancel_operation", {{"id", kId}}).text, "null");
    const auto cancelled = first->wait();
    EXPECT_EQ(code_of(cancelled), "cancelled");
    EXPECT_EQ(core::find_task(*backend, kTask)->status, core::TaskStatus::cancelled);
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});
    EXPECT_FALSE(catalogued(kId));
    // The single entry also shows that the refused second creation left no activity of its own.
    EXPECT_EQ(activity_kinds(), std::vector<std::string>{"install_cancelled"});
    EXPECT_FALSE(core::has_busy_marks(*backend));
}

TEST_F(CreateInstanceTest, PrepareRepairsOnACopyAndACancelLeavesTheInstanceUnchanged) {
    ASSERT_TRUE(call("create_instance", vanilla()).ok);
    const fs::path folder = instances() / std::string(kId);
    // Both files are kept as they are before the repair, to be compared byte for byte after the
    // cancel.
    const std::string receipt = pellix::testing::read_file(folder / "runtime.json");
    const std::string record = pellix::testing::read_file(folder / "instance.json");

    version_step.hold = true;
    auto repair = start("prepare_instance", {{"id", kId}, {"repair", true}});
    // `reached` may still be set from the creation, which was run 1. Waiting for run 2 makes sure
    // that it is the repair that is being held.
    ASSERT_TRUE(eventually([&] { return version_step.reached.load() && version_step.runs == 2; }));
    // A launch or a second preparation meanwhile is refused by the busy mark.
    EXPECT_EQ(code_of(call("prepare_instance", {{"id", kId}, {"repair", false}})), "instance_in_use");
    EXPECT_EQ(call("cancel_operation", {{"id", kId}}).text, "null");
    EXPECT_EQ(code_of(repair->wait()), "cancelled");
    EXPECT_EQ(pellix::testing::read_file(folder / "runtime.json"), receipt);
    EXPECT_EQ(pellix::testing::read_file(folder / "instance.json"), record);
    // The copy the repair worked on is gone too; only the instance's own folder remains.
    EXPECT_EQ(entries(instances()), std::vector<std::string>{std::string(kId)});

    // Released first, or the next repair would be held at the same step with nobody to cancel it.
    version_step.hold = false;
    const auto repaired = call("prepare_instance", {{"id", kId}, {"repair", true}});
    ASSERT_TRUE(repaired.ok) << repaired.text;
    EXPECT_EQ(repaired.json().value("status", ""), "ready");
    // The receipt now records a repair, which shows that the finished copy took the place of the
    // old files.
    EXPECT_EQ(json::parse(pellix::testing::read_file(folder / "runtime.json")).value("repair", false), true);
    EXPECT_EQ(activity_kinds().back(), "repair_completed");
    // An instance that cannot be loaded gets no task.
    const auto tasks = backend->tasks.lock()->size();
    EXPECT_FALSE(call("prepare_instance", {{"id", "missing"}, {"repair", false}}).ok);
    EXPECT_EQ(backend->tasks.lock()->size(), tasks);
}

TEST_F(CreateInstanceTest, PreparationReplacesARemoteIconByItsLocalCopyAndKeepsOneThatFails) {
    ASSERT_TRUE(call("create_instance", vanilla()).ok);
    const fs::path icons = backend->data_dir / "cache" / "icons";
    // Puts the icon into the saved record before preparing, since the command takes only an id and
    // reads the rest from that record.
    auto prepare_with_icon = [&](const std::string& icon) {
        core::Instance record = core::load_instance(*backend, kId).value();
        record.icon = icon;
        EXPECT_TRUE(core::save_instance(*backend, record));
        return call("prepare_instance", {{"id", kId}, {"repair", false}});
    };

    // An icon that cannot be fetched keeps its address, for the next preparation to try again.
    const std::string missing = "https://piston-meta.mojang.com/missing.png";
    const auto kept = prepare_with_icon(missing);
    ASSERT_TRUE(kept.ok) << kept.text;
    EXPECT_EQ(kept.json().value("icon", ""), missing);
    // A missing icon does not fail the preparation.
    EXPECT_EQ(kept.json().value("status", ""), "ready");

    const auto fetched = prepare_with_icon("https://piston-meta.mojang.com/icon.png");
    ASSERT_TRUE(fetched.ok) << fetched.text;
    const fs::path local = fetched.json().value("icon", "");
    EXPECT_EQ(local.parent_path(), icons) << local;
    // The expected bytes are the eight-byte PNG signature followed by the text "icon".
    EXPECT_EQ(pellix::testing::read_file(local), std::string("\x89PNG\r\n\x1a\n", 8) + "icon");
    EXPECT_EQ(core::load_instance(*backend, kId).value().icon, local.string()) << "the committed record";
    // One file in the cache: the failed fetch before it left nothing there.
    EXPECT_EQ(entries(icons).size(), 1u);

    // The local copy is kept as it is by the next preparation.
    const auto again = call("prepare_instance", {{"id", kId}, {"repair", false}});
    ASSERT_TRUE(again.ok) << again.text;
    EXPECT_EQ(again.json().value("icon", ""), local.string());
}

}  // namespace

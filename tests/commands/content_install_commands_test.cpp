// Installing provider content through the command layer: a preview answers the plan, the install
// resolves it again against the loopback Modrinth and CurseForge APIs and downloads from the
// loopback CDN into a real instance.

#include "commands/content_install_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>

#include <fmt/format.h>

#include "content/state.h"
#include "core/busy.h"
#include "provider_content_fixture.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pellix::testing::CannedAnswer;
using pellix::testing::ContentProviders;
using pellix::testing::fabric_jar;
using pellix::testing::read_file;
using pellix::testing::snapshot_tree;
namespace content = pellix::content;
namespace core = pellix::core;

// Has the UUID form that the commands demand of a task ID. An ID is spent by its first use, even
// if that install failed, so a second run within one test needs another ID or none.
constexpr std::string_view kTask = "6f1d8a52-3c4b-4e7f-9a10-2b3c4d5e6f70";

// The argument helpers build on each other: request() is one element of a bulk list, single() adds
// the instance ID for a preview, and install_args() adds the reviewed fingerprint and the task ID.
// A member changed in request() reaches them all.
class ContentInstallTest : public pellix::testing::ProviderContentTest {
  protected:
    // Leaves out the provider, which then decodes to modrinth.
    static json request(std::string_view project) {
        return {{"project", project}, {"kind", "mod"}, {"beta", false}};
    }
    static json single(std::string_view project) {
        json args = request(project);
        args["id"] = "pack";
        return args;
    }
    // Asks for a real preview, because the fingerprint depends on what the provider publishes at
    // that moment. A failed preview is recorded as a test failure and gives an empty string, since
    // a fatal assertion cannot be used in a function that returns a value.
    std::string fingerprint_of(std::string_view project) {
        const auto preview = call("content_preview", single(project));
        EXPECT_TRUE(preview.ok) << preview.text;
        return preview.ok ? preview.json().value("fingerprint", "") : "";
    }
    json install_args(std::string_view project, std::string fingerprint) {
        json args = single(project);
        args["fingerprint"] = std::move(fingerprint);
        args["taskId"] = kTask;
        return args;
    }
    std::vector<std::string> item_paths(const json& state) {
        std::vector<std::string> paths;
        for (const json& item : state.at("items"))
            paths.push_back(item.at("path"));
        // The order in which the state lists its items is not under test, so the paths are sorted
        // and the expected lists are written in sorted order.
        std::ranges::sort(paths);
        return paths;
    }
};

TEST_F(ContentInstallTest, PreviewThenInstallAModWithItsDependency) {
    providers.publish_mod("LIB", "lib-1", fabric_jar("lib"));
    const std::string aaa = fabric_jar("aaa");
    providers.publish_mod("AAA", "a-1", aaa, json::array({ContentProviders::requires_project("LIB")}));
    // A file already in the instance that Modrinth knows by its hash.
    fs::create_directories(folder() / "mods");
    const std::string own = fabric_jar("own");
    std::ofstream(folder() / "mods/own.jar", std::ios::binary) << own;
    // The provider recognises a file by the hash of its bytes, not by its name, so own.jar is
    // found as version own-3 of project OWN.
    known[pellix::testing::sha512_of(own)] = {
        {"id", "own-3"}, {"project_id", "OWN"}, {"version_number", "3.0"}, {"dependencies", json::array()}};

    const auto preview = call("content_preview", single("AAA"));
    ASSERT_TRUE(preview.ok) << preview.text;
    const json plan = preview.json();
    // The project asked for comes first and the dependency it pulls in second. `required` tells
    // them apart: false for AAA, true for LIB.
    ASSERT_EQ(plan.at("items").size(), 2u) << preview.text;
    const json& asked = plan["items"][0];
    EXPECT_EQ(asked["project"], "AAA");
    EXPECT_EQ(asked["version"], "a-1");
    EXPECT_EQ(asked["name"], "Project AAA");
    EXPECT_EQ(asked["number"], "a-1");
    EXPECT_EQ(asked["required"], false);
    EXPECT_EQ(asked["dependencies"], json::array({"LIB"}));
    EXPECT_TRUE(asked["icon"].is_null());
    EXPECT_EQ(plan["items"][1]["project"], "LIB");
    EXPECT_EQ(plan["items"][1]["required"], true);
    EXPECT_TRUE(plan["world"].is_null());
    // The fingerprint is a text of 64 characters. Tests that need one without a preview make up a
    // string of the same length.
    EXPECT_EQ(plan["fingerprint"].get<std::string>().size(), 64u);
    // The members come in their fixed order, with no white space between them.
    EXPECT_TRUE(
        preview.text.starts_with(R"({"items":[{"provider":"modrinth","project":"AAA","version":"a-1",)"))
        << preview.text;
    EXPECT_NE(preview.text.find(R"(,"optional":[],"world":null,"fingerprint":")"), std::string::npos);
    // The preview identified the file on disk and downloaded nothing.
    const content::State looked_up = content::read_content_state(folder()).value();
    // Just the file already on disk is in the stored state. The two planned items are not written
    // there until the install.
    ASSERT_EQ(looked_up.items.size(), 1u);
    EXPECT_EQ(looked_up.items[0].project, "OWN");
    EXPECT_EQ(providers.cdn.total(), 0);
    // A preview is neither a task nor a content change for the page, even though it stored what it
    // found out about own.jar.
    EXPECT_TRUE(events.named("activity-task").empty());
    EXPECT_EQ(content_changes(), 0u);

    // The fingerprint goes back as the preview gave it. The install resolves the plan anew and
    // goes on only if the new plan has the same fingerprint.
    const auto installed = call("install_content", install_args("AAA", plan["fingerprint"]));
    ASSERT_TRUE(installed.ok) << installed.text;
    // Installed files are named after project and version, so version a-1 of AAA becomes
    // AAA-a-1.jar. The file that was there before keeps its name and stays in the list.
    EXPECT_EQ(item_paths(installed.json()),
              (std::vector<std::string>{"mods/AAA-a-1.jar", "mods/LIB-lib-1.jar", "mods/own.jar"}));
    EXPECT_EQ(read_file(folder() / "mods/AAA-a-1.jar"), aaa);
    // Checks that the answer and the stored state agree. Dumping and parsing again brings both
    // sides to the same JSON type, in which the order of members does not count.
    EXPECT_EQ(
        json::parse(content::content_state_to_json(content::read_content_state(folder()).value()).dump()),
        installed.json());
    const json task = last_task_event(kTask);
    EXPECT_EQ(task.value("status", ""), "completed");
    EXPECT_EQ(task.value("title", ""), "Pack");
    EXPECT_EQ(task.value("provider", ""), "modrinth");
    EXPECT_EQ(task.value("projectId", ""), "AAA");
    EXPECT_EQ(task.value("versionId", ""), "a-1");
    // The feed has the content change, not a task entry of its own.
    EXPECT_EQ(activity_kinds(), std::vector<std::string>{"content_install"});
    // One install tells the page once, although it placed two files.
    EXPECT_EQ(content_changes(), 1u);
    EXPECT_FALSE(core::has_busy_marks(*backend));
}

TEST_F(ContentInstallTest, AnInstallWhosePlanChangedSinceThePreviewInstallsNothing) {
    providers.publish_mod("AAA", "a-1", fabric_jar("aaa"));
    const std::string reviewed = fingerprint_of("AAA");
    // A new release came out after the review.
    providers.publish_mod("AAA", "a-2", fabric_jar("aaa", "2.0"));
    // Taken after the preview, since a preview may itself store content state. Taken earlier, the
    // snapshot could differ for a reason that has nothing to do with the install.
    const auto before = snapshot_tree(folder());

    // The install now resolves AAA to a-2, while the fingerprint sent was made for a-1.
    const auto refused = call("install_content", install_args("AAA", reviewed));
    EXPECT_EQ(code_of(refused), "content_plan_changed");
    EXPECT_EQ(message_of(refused), "Install plan changed; review it again");
    EXPECT_EQ(snapshot_tree(folder()), before);
    // The fingerprints are compared before the first download, so a refused plan costs no traffic
    // and leaves nothing to clean up.
    EXPECT_EQ(providers.cdn.total(), 0);
    EXPECT_EQ(last_task_event(kTask).value("status", ""), "failed");
    EXPECT_EQ(activity_kinds(), std::vector<std::string>{"operation_failed"});
    // The page is told of a content change even when the install failed and the folder is as it
    // was.
    EXPECT_EQ(content_changes(), 1u);
    EXPECT_FALSE(core::has_busy_marks(*backend));

    // Reviewed again, the new release installs; the used task id is refused before anything runs.
    const std::string again = fingerprint_of("AAA");
    EXPECT_NE(again, reviewed);
    // kTask was spent by the refused install above. Without a task ID the same arguments go
    // through, as the member is optional.
    EXPECT_EQ(message_of(call("install_content", install_args("AAA", again))), "Task ID already used");
    json args = install_args("AAA", again);
    args.erase("taskId");
    const auto installed = call("install_content", args);
    ASSERT_TRUE(installed.ok) << installed.text;
    EXPECT_EQ(item_paths(installed.json()), std::vector<std::string>{"mods/AAA-a-2.jar"});
}

TEST_F(ContentInstallTest, BulkPreviewAndInstallResolveEveryPlanBeforeDownloadingAny) {
    providers.publish_mod("LIB", "lib-1", fabric_jar("lib"));
    providers.publish_mod("AAA", "a-1", fabric_jar("aaa"),
                          json::array({ContentProviders::requires_project("LIB")}));
    providers.publish_mod("BBB", "b-1", fabric_jar("bbb"),
                          json::array({ContentProviders::requires_project("LIB")}));
    // The same project asked for twice, one of them in the array form.
    json requests = json::array(
        {request("AAA"), request("BBB"), json::array({"modrinth", "AAA", nullptr, "mod", nullptr, false})});

    const auto preview = call("bulk_content_preview", {{"id", "pack"}, {"requests", requests}});
    ASSERT_TRUE(preview.ok) << preview.text;
    // The preview answers one plan for each request, in the order of the requests. The repeated
    // AAA is not merged here.
    ASSERT_EQ(preview.json().size(), 3u);
    EXPECT_TRUE(preview.text.starts_with(R"([{"items":[{"provider":"modrinth","project":"AAA",)"))
        << preview.text;
    // Rewrites the requests in the object form and gives each the fingerprint of the plan at its
    // own index. Index 1 is BBB; 0 and 2 are AAA, of which 2 was in the array form before.
    for (std::size_t i = 0; i < 3; ++i) {
        requests[i] = request(i == 1 ? "BBB" : "AAA");
        requests[i]["fingerprint"] = preview.json()[i]["fingerprint"];
    }
    // The object form and the array form of the same request lead to the same fingerprint, so it
    // does not depend on how the request was written.
    EXPECT_EQ(requests[0]["fingerprint"], requests[2]["fingerprint"]);
    EXPECT_TRUE(events.named("activity-task").empty());

    // One project that cannot be resolved, or one request without its reviewed fingerprint, fails
    // the whole batch before any download.
    json failing = requests;
    // NOPE was never published. It borrows the fingerprint of AAA so that a missing fingerprint
    // cannot be what fails the batch, and the code checked below must differ from the one for a
    // changed plan.
    failing.push_back(request("NOPE"));
    failing.back()["fingerprint"] = requests[0]["fingerprint"];
    const auto missing = call("bulk_install_content", {{"id", "pack"}, {"requests", failing}});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(code_of(missing), "content_plan_changed") << missing.text;
    // BBB can be resolved, but a request without a fingerprint decodes to an empty one, which
    // matches no plan. That is reported as a changed plan, not as a bad argument.
    failing.back() = request("BBB");
    const auto unreviewed = call("bulk_install_content", {{"id", "pack"}, {"requests", failing}});
    EXPECT_EQ(code_of(unreviewed), "content_plan_changed");
    EXPECT_EQ(message_of(unreviewed), "Install plan changed");
    // The requests ahead of the failing one were good, and still none of them was downloaded and
    // no mods folder was made.
    EXPECT_EQ(providers.cdn.total(), 0);
    EXPECT_FALSE(fs::exists(folder() / "mods"));
    EXPECT_EQ(activity_kinds(), (std::vector<std::string>{"operation_failed", "operation_failed"}));

    const auto installed =
        call("bulk_install_content", {{"id", "pack"}, {"requests", requests}, {"taskId", kTask}});
    ASSERT_TRUE(installed.ok) << installed.text;
    EXPECT_EQ(item_paths(installed.json()),
              (std::vector<std::string>{"mods/AAA-a-1.jar", "mods/BBB-b-1.jar", "mods/LIB-lib-1.jar"}));
    // The shared library and the repeated project were each fetched once.
    EXPECT_EQ(providers.cdn.total(), 3);
    const json task = last_task_event(kTask);
    EXPECT_EQ(task.value("status", ""), "completed");
    // A batch has no single project to name, so the member is null, where a single install puts
    // its project there.
    EXPECT_TRUE(task["projectId"].is_null()) << task.dump();
    EXPECT_EQ(activity_kinds(),
              (std::vector<std::string>{"operation_failed", "operation_failed", "content_install"}));
    // Two failed installs and one that succeeded make 3. The previews add nothing.
    EXPECT_EQ(content_changes(), 3u);
}

TEST_F(ContentInstallTest, BulkPreviewRefusesPlansThatWantDifferentVersionsOfOneLibrary) {
    providers.publish_mod("LIB", "lib-1", fabric_jar("lib"));
    providers.publish_mod("LIB", "lib-2", fabric_jar("lib", "2.0"));
    // Builds a dependency on one exact version of LIB. Both versions are published, so AAA and BBB
    // can each find theirs, and the refusal comes from putting the two plans together.
    const auto pinned = [](std::string_view version) {
        return json::array(
            {{{"project_id", "LIB"}, {"version_id", version}, {"dependency_type", "required"}}});
    };
    providers.publish_mod("AAA", "a-1", fabric_jar("aaa"), pinned("lib-1"));
    providers.publish_mod("BBB", "b-1", fabric_jar("bbb"), pinned("lib-2"));

    const auto preview =
        call("bulk_content_preview", {{"id", "pack"}, {"requests", {request("AAA"), request("BBB")}}});
    // The conflict already shows at the preview, so the user learns of it before any install is
    // started.
    EXPECT_EQ(code_of(preview), "dependency") << preview.text;
    EXPECT_FALSE(core::has_busy_marks(*backend));
}

TEST_F(ContentInstallTest, CancellingTheTaskStopsAResolutionThatWaitsForItsProvider) {
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
    // The handler runs on another thread than the test, hence the atomic here and the mutex around
    // `released`.
    std::atomic<bool> arrived{false};
    // Holds back the provider's answer until the test releases it, which keeps the install in the
    // middle of resolving. The wait ends after 10 seconds at the latest, so a cancel that does not
    // work fails the test and does not hang it.
    curseforge.on("/v1/mods/10", [&](const auto&) {
        arrived = true;
        std::unique_lock lock(mutex);
        released_cv.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
        return CannedAnswer{200, json{{"data", {{"id", 10}, {"classId", 6}, {"name", "Slow"}}}}.dump()};
    });
    json args = install_args("10", std::string(64, '0'));
    args["provider"] = "curseforge";
    // Does not wait for the answer, which leaves this thread free to send the cancel while the
    // install runs.
    const auto answer = start("install_content", args);
    // Cancelling only once the request has reached the provider makes sure that a running wait is
    // broken off, and not a task that had yet to begin.
    ASSERT_TRUE(eventually([&] { return arrived.load(); }));

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(call("cancel_operation", {{"id", kTask}}).text, "null");
    const auto cancelled = answer->wait();
    // The provider is still holding its answer at this point, as `released` is set further down.
    // An answer in under 2 seconds, against the handler's 10, can therefore only be due to the
    // cancel.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    {
        // Lets the handler finish now and not sit out the rest of its 10 seconds. The lock is
        // dropped before the notify, so the woken thread can take it at once.
        std::lock_guard lock(mutex);
        released = true;
    }
    released_cv.notify_all();
    EXPECT_EQ(code_of(cancelled), "cancelled");
    EXPECT_EQ(last_task_event(kTask).value("status", ""), "cancelled");
    // A cancelled install has an activity entry of its own and is not listed as
    // `operation_failed`, though the page is told of a content change just as after a failure.
    EXPECT_EQ(activity_kinds(), std::vector<std::string>{"install_cancelled"});
    EXPECT_EQ(content_changes(), 1u);
    EXPECT_FALSE(fs::exists(folder() / "mods"));
}

// What each of the content install, update and import commands refuses before its work, and the
// refusals of its own checks. None of them leaves a busy mark.
TEST_F(ContentInstallTest, RefusesBadArguments) {
    // Arguments that cannot be decoded are answered with a plain JSON string, while the command's
    // own checks answer with an object that has a code and a message; error() below builds the
    // latter.
    const auto arg = [](std::string_view command, std::string_view key, std::string_view why) {
        return json(fmt::format("invalid args `{}` for command `{}`: {}", key, command, why));
    };
    // Command and key appear twice in this text. For `id` of content_preview it ends in "command
    // content_preview missing required key id".
    const auto missing = [&](std::string_view command, std::string_view key) {
        return arg(command, key, fmt::format("command {} missing required key {}", command, key));
    };
    const auto error = [](std::string_view code, std::string_view message) {
        return json{{"code", code}, {"message", message}};
    };
    // Takes the arguments by value, as without() does, so the shared bases below stay unchanged
    // from case to case.
    const auto with = [](json args, std::string_view key, json value) {
        args[std::string(key)] = std::move(value);
        return args;
    };
    const auto without = [](json args, std::string_view key) {
        args.erase(std::string(key));
        return args;
    };
    // Each base has the members its command requires, so a case fails for the one thing it
    // changes.
    const json preview = single("AAA");
    const json install = install_args("AAA", std::string(64, '0'));
    // One more than the limit of 100. The round brackets matter: they make 101 copies, where
    // braces would make a list of two values.
    const json many = json::array_t(101, request("AAA"));
    const json bulk{{"id", "pack"}, {"requests", {request("AAA")}}};
    const json updates{{"id", "pack"}, {"beta", false}};
    const json import{{"id", "pack"}, {"paths", json::array()}};
    struct Case {
        std::string_view command;
        json args;
        json expected;
    };
    // Some cases show rules that are easy to miss. "Modrinth" passes the decoding and is refused
    // afterwards, as an unknown provider. A null provider is refused inside a request, though at
    // the top level it means modrinth. An array of five is too short even though its message
    // speaks of seven elements, as six are accepted. Too many projects get a different message
    // from the bulk preview than from the bulk install.
    const std::vector<Case> cases{
        {"content_preview", without(preview, "id"), missing("content_preview", "id")},
        {"content_preview", without(preview, "beta"), missing("content_preview", "beta")},
        {"content_preview", with(preview, "version", 3),
         arg("content_preview", "version", "invalid type: integer `3`, expected a string")},
        {"content_preview", with(preview, "provider", "Modrinth"),
         error("provider", "Unknown content provider")},
        {"content_preview", with(preview, "id", "../x"), error("unsafe_path", "Invalid instance ID")},
        {"install_content", without(install, "fingerprint"), missing("install_content", "fingerprint")},
        {"install_content", without(install, "kind"), missing("install_content", "kind")},
        {"install_content", with(install, "taskId", "not-a-uuid"), error("task", "Invalid task ID")},
        {"bulk_content_preview", without(bulk, "requests"), missing("bulk_content_preview", "requests")},
        {"bulk_content_preview", with(bulk, "requests", json::array()),
         error("dependency", "Select between 1 and 100 projects")},
        {"bulk_content_preview", with(bulk, "requests", many),
         error("dependency", "Select between 1 and 100 projects")},
        {"bulk_content_preview", with(bulk, "requests", {without(request("AAA"), "project")}),
         arg("bulk_content_preview", "requests", "missing field `project`")},
        {"bulk_content_preview", with(bulk, "requests", {without(request("AAA"), "beta")}),
         arg("bulk_content_preview", "requests", "missing field `beta`")},
        {"bulk_content_preview", with(bulk, "requests", {with(request("AAA"), "provider", nullptr)}),
         arg("bulk_content_preview", "requests", "invalid type: null, expected a string")},
        // The members are read in their declared order, and the requests in theirs.
        {"bulk_content_preview",
         with(bulk, "requests", {with(without(request("AAA"), "project"), "beta", 1)}),
         arg("bulk_content_preview", "requests", "missing field `project`")},
        {"bulk_content_preview",
         with(bulk, "requests", {without(request("AAA"), "kind"), without(request("BBB"), "project")}),
         arg("bulk_content_preview", "requests", "missing field `kind`")},
        {"bulk_content_preview", with(bulk, "requests", {with(request("AAA"), "beta", "yes")}),
         arg("bulk_content_preview", "requests", "invalid type: string \"yes\", expected a boolean")},
        {"bulk_content_preview", with(bulk, "requests", {with(request("AAA"), "world", 5)}),
         arg("bulk_content_preview", "requests", "invalid type: integer `5`, expected a string")},
        {"bulk_content_preview",
         with(bulk, "requests", {{"modrinth", "AAA", nullptr, "mod", nullptr, false, 7}}),
         arg("bulk_content_preview", "requests", "invalid type: integer `7`, expected a string")},
        {"bulk_content_preview", with(bulk, "requests", {{"modrinth", "AAA", nullptr, "mod", nullptr}}),
         arg("bulk_content_preview", "requests",
             "invalid length 5, expected struct ContentRequest with 7 elements")},
        {"bulk_content_preview",
         with(bulk, "requests", {{"modrinth", "AAA", nullptr, "mod", nullptr, false, "f", "extra"}}),
         arg("bulk_content_preview", "requests", "invalid length 8, expected fewer elements in array")},
        {"bulk_install_content", with(bulk, "requests", "AAA"),
         arg("bulk_install_content", "requests", "invalid type: string \"AAA\", expected a sequence")},
        {"bulk_install_content", with(bulk, "requests", many), error("dependency", "Too many projects")},
        {"content_updates", without(updates, "beta"), missing("content_updates", "beta")},
        {"content_updates", with(updates, "allowedProviders", "modrinth"),
         arg("content_updates", "allowedProviders",
             "invalid type: string \"modrinth\", expected a sequence")},
        {"import_content_files", without(import, "paths"), missing("import_content_files", "paths")},
        {"import_content_files", with(import, "world", 5),
         arg("import_content_files", "world", "invalid type: integer `5`, expected a string")},
        {"import_content_files", with(import, "taskId", "7"), error("task", "Invalid task ID")},
    };
    for (const Case& c : cases) {
        const auto answer = call(std::string(c.command), c.args);
        ASSERT_FALSE(answer.ok) << c.command << " " << c.args.dump();
        json got = answer.json();
        // Cuts an error object down to its code and message, so other members it may have do not
        // matter. A decoding error is a string and is compared whole.
        if (got.is_object()) got = error(got.value("code", ""), got.value("message", ""));
        EXPECT_EQ(got, c.expected) << c.command << " " << c.args.dump();
        // Checked for each case, so that a mark left behind is blamed on the command that left it.
        EXPECT_FALSE(core::has_busy_marks(*backend)) << c.command;
    }
    EXPECT_EQ(providers.cdn.total(), 0);
}

}  // namespace

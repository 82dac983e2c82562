/*
 * Installs mods from fake providers into a temporary instance and checks the returned state, the
 * files on disk and the number of downloads. A test publishes projects, resolves them into plans
 * and passes these to apply_content_plan together with a newly loaded instance and a newly scanned
 * inventory. Publishing must come before planning, since a plan is resolved from what is published
 * at that moment. The refusal and failure tests also check that the instance folder is left
 * untouched.
 */
#include "providers/content_apply.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "content/actions.h"
#include "content/inventory.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "core/operation_context.h"
#include "providers/content_cdn.h"
#include "providers/modrinth/modrinth_content.h"
#include "support/tree_snapshot.h"

namespace pellix::providers {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ContentProviders;
using testing::fabric_jar;

struct ApplyEnv : ContentProviders {
    core::Runtime runtime;
    // Must stay below runtime: members are initialised in declaration order, and this one is built
    // from a reference to it.
    net::DownloadServices downloads = short_download_pauses(runtime);
    core::CancelFlag cancel;

    // Pauses of a few milliseconds keep a retried download from slowing the tests. It is static
    // because it runs while the fixture is still being built and may use nothing but its argument.
    static net::DownloadServices short_download_pauses(core::Runtime& runtime) {
        net::DownloadServices services{runtime};
        services.retry_pauses = {std::chrono::milliseconds(5), std::chrono::milliseconds(10)};
        return services;
    }

    // A failed resolution is recorded as a test failure and yields an empty plan, so the test goes
    // on without reading a missing value.
    ContentPlan plan_for(const std::string& project) {
        auto plan = modrinth::resolve_modrinth_content(
            *backend, access, instance,
            ContentRequest{core::Provider::modrinth, project, {}, core::ProjectKind::mod, {}, false});
        EXPECT_TRUE(plan.has_value()) << plan.error().message;
        return plan ? *plan : ContentPlan{};
    }

    // As the install command calls it: with the instance it loaded and the inventory it scanned.
    core::Result<content::State> apply(std::vector<ContentPlan> plans) {
        // The context holds the fixture's cancel flag, so setting it from a test stops the running
        // apply.
        const auto context = core::make_untracked_context("apply", cancel, nullptr);
        const core::Instance record = PELLIX_TRY(core::load_instance(*backend, "pack"));
        // Scanned anew on every call, so a second apply sees what the first one installed.
        content::State state = PELLIX_TRY(content::scan_content_inventory(*backend, "pack"));
        return apply_content_plan(std::move(plans), *backend, downloads, record, std::move(state), context);
    }

    content::State install(const std::string& project) {
        auto state = apply({plan_for(project)});
        EXPECT_TRUE(state.has_value()) << state.error().message;
        return state ? *state : content::State{};
    }

    // A folder that was never created counts as empty. The existence test has to come first,
    // because is_empty raises an error for a missing path.
    bool staging_is_empty() const {
        const fs::path staging = instance_folder() / ".pellix-content/staging";
        return !fs::exists(staging) || fs::is_empty(staging);
    }
};

// Returns a pointer into the state that was passed in, or null when no item matches. It is valid
// only while that state lives, so callers keep the state in a variable.
const content::Item* item_of(const content::State& state, std::string_view project) {
    for (const content::Item& item : state.items)
        if (item.project == project) return &item;
    return nullptr;
}

// Each plan carries LIB as its own dependency, which makes four planned items but only three
// downloads and three installed ones.
TEST(ApplyContentPlan, DownloadsADependencySharedByTwoPlansOnceAndInstallsEverything) {
    ApplyEnv env;
    env.publish_mod("LIB", "lib-1", fabric_jar("lib"));
    env.publish_mod("AAA", "a-1", fabric_jar("aaa"), json::array({ApplyEnv::requires_project("LIB")}));
    env.publish_mod("BBB", "b-1", fabric_jar("bbb"), json::array({ApplyEnv::requires_project("LIB")}));

    const auto state = env.apply({env.plan_for("AAA"), env.plan_for("BBB")});
    ASSERT_TRUE(state.has_value()) << state.error().message;
    EXPECT_EQ(env.cdn.hits("/data/LIB/lib-1/LIB-lib-1.jar"), 1);
    EXPECT_EQ(env.cdn.total(), 3);
    ASSERT_EQ(state->items.size(), 3u);
    for (std::string_view project : {"AAA", "LIB", "BBB"}) {
        const content::Item* item = item_of(*state, project);
        ASSERT_NE(item, nullptr) << project;
        EXPECT_TRUE(item->enabled) << project;
        EXPECT_EQ(item->source, "modrinth");
        EXPECT_EQ(item->hash, testing::sha512_of(testing::read_file(env.instance_folder() / item->path)));
        EXPECT_FALSE(item->mod_ids.empty()) << project;
    }
    EXPECT_EQ(item_of(*state, "AAA")->dependencies, std::vector<std::string>{"LIB"});
    EXPECT_EQ(state->history.back().action, "install");
    // The returned state must be the one saved on disk, not merely similar to it.
    EXPECT_EQ(content::read_content_state(env.instance_folder()).value(), *state);
    EXPECT_TRUE(env.staging_is_empty());
}

// Each case spoils one field of an otherwise good plan.
TEST(ApplyContentPlan, RefusesAnUnsafeOrIncompletePlanBeforeAnyRequest) {
    ApplyEnv env;
    env.publish_mod("LIB", "lib-1", fabric_jar("lib"));
    env.publish_mod("AAA", "a-1", fabric_jar("aaa"), json::array({ApplyEnv::requires_project("LIB")}));
    // Item 1 is the dependency LIB. Item 0 stays valid in every case, so a download count of zero
    // shows that the whole plan is checked before the first file is fetched.
    const ContentPlan base = env.plan_for("AAA");
    ASSERT_EQ(base.items.size(), 2u);

    struct Case {
        std::string_view name;
        std::function<void(json& file)> change;
        std::string_view code;
    };
    // The limits are tested right at their edge: 536870913 is 512 MiB plus one byte, and cutting
    // one character from a SHA-512 leaves 127 of its 128 hex digits. The row of 128 letters g has
    // the right length but no valid digit.
    const std::vector<Case> cases = {
        {"slash in the name", [](json& f) { f["filename"] = "nested/lib.jar"; }, "unsafe_path"},
        {"backslash in the name", [](json& f) { f["filename"] = "..\\lib.jar"; }, "unsafe_path"},
        {"parent folder as the name", [](json& f) { f["filename"] = ".."; }, "unsafe_path"},
        {"reserved device name", [](json& f) { f["filename"] = "CON.jar"; }, "unsafe_path"},
        {"no name", [](json& f) { f.erase("filename"); }, "metadata"},
        {"plain http", [](json& f) { f["url"] = "http://cdn.modrinth.com/data/LIB/lib.jar"; }, "unsafe_url"},
        {"loopback address", [](json& f) { f["url"] = "https://127.0.0.1/lib.jar"; }, "unsafe_url"},
        {"credentials in the address", [](json& f) { f["url"] = "https://u:p@cdn.modrinth.com/lib.jar"; },
         "unsafe_url"},
        {"no address", [](json& f) { f.erase("url"); }, "metadata"},
        {"no SHA-512", [](json& f) { f["hashes"].erase("sha512"); }, "checksum"},
        {"SHA-512 one digit short",
         [](json& f) { f["hashes"]["sha512"] = f["hashes"]["sha512"].get<std::string>().substr(1); },
         "checksum"},
        {"SHA-512 not hexadecimal", [](json& f) { f["hashes"]["sha512"] = std::string(128, 'g'); },
         "checksum"},
        {"over 512 MiB", [](json& f) { f["size"] = 536870913; }, "content_archive"},
        {"negative size", [](json& f) { f["size"] = -1; }, "metadata"},
    };
    for (const Case& c : cases) {
        // Copied for each case, so that changes do not add up.
        ContentPlan plan = base;
        c.change(plan.items[1].file);
        const auto state = env.apply({plan});
        ASSERT_FALSE(state.has_value()) << c.name;
        EXPECT_EQ(state.error().code, c.code) << c.name << ": " << state.error().message;
    }
    EXPECT_EQ(env.cdn.total(), 0);
    EXPECT_FALSE(fs::exists(env.instance_folder() / "mods"));
    EXPECT_TRUE(env.staging_is_empty());

    // LIB is now wanted as lib-1 and as lib-2. Two versions of one project cannot both be
    // installed, so this is a dependency error and not a matter of the later one winning.
    ContentPlan pinned_twice = base;
    pinned_twice.items.push_back(base.items[1]);
    pinned_twice.items.back().version = "lib-2";
    EXPECT_EQ(env.apply({base, pinned_twice}).error().code, "dependency");
    EXPECT_EQ(env.cdn.total(), 0);
}

// Planning the same version again must be recognised from the inventory: the download count stays
// at 1 and history gains no entry.
TEST(ApplyContentPlan, AnIdenticalReinstallDownloadsNothingAndChangesNothing) {
    ApplyEnv env;
    env.publish_mod("AAA", "a-1", fabric_jar("aaa"));
    const content::State first = env.install("AAA");
    ASSERT_EQ(env.cdn.total(), 1);

    const auto again = env.apply({env.plan_for("AAA")});
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(env.cdn.total(), 1);
    EXPECT_EQ(again->items, first.items);
    EXPECT_EQ(again->history.size(), first.history.size());
}

// Follows one mod through install, disable, update and finally a dependant that needs it.
TEST(ApplyContentPlan, AnUpdateKeepsTheUsersDisabledStateUnlessAnotherProjectRequiresIt) {
    ApplyEnv env;
    env.publish_mod("AAA", "a-1", fabric_jar("aaa", "1.0"));
    const content::State installed = env.install("AAA");
    const std::vector<std::string> ids{item_of(installed, "AAA")->id};
    ASSERT_TRUE(content::content_action_task(env.backend, "pack", ids, "disable").has_value());

    env.publish_mod("AAA", "a-2", fabric_jar("aaa", "2.0"));
    const content::State updated = env.install("AAA");
    ASSERT_EQ(updated.items.size(), 1u);
    const content::Item& item = updated.items[0];
    EXPECT_EQ(item.version, "a-2");
    EXPECT_FALSE(item.enabled);
    // A disabled item's file is not stored under its plain name, so the path comes from
    // item_file_path. Neither the old nor the new plain name may exist in mods.
    EXPECT_TRUE(fs::is_regular_file(env.instance_folder() / content::item_file_path(item)));
    EXPECT_FALSE(fs::exists(env.instance_folder() / "mods/AAA-a-1.jar"));
    EXPECT_FALSE(fs::exists(env.instance_folder() / "mods/AAA-a-2.jar"));
    EXPECT_EQ(updated.history.back().action, "update");
    EXPECT_EQ(updated.history.back().names, std::vector<std::string>{"Project AAA: a-1 \u2192 a-2"});

    // CCC requires AAA, which overrides the user's choice: AAA is enabled again and its file
    // returns to the plain name.
    env.publish_mod("CCC", "c-1", fabric_jar("ccc"), json::array({ApplyEnv::requires_project("AAA")}));
    const content::State with_dependant = env.install("CCC");
    ASSERT_NE(item_of(with_dependant, "AAA"), nullptr);
    EXPECT_TRUE(item_of(with_dependant, "AAA")->enabled);
    EXPECT_TRUE(fs::is_regular_file(env.instance_folder() / "mods/AAA-a-2.jar"));
    EXPECT_EQ(with_dependant.items.size(), 2u);
}

// Compares the whole instance folder before and after a failed apply. OLD is installed first, so
// there is existing content that could be damaged.
TEST(ApplyContentPlan, AKindMismatchAChecksumFailureOrACancelLeavesTheInstanceAsItWas) {
    struct Case {
        std::string_view name;
        std::function<void(ApplyEnv&)> prepare;
        std::string_view code;
        std::string_view message;
    };
    const std::vector<Case> cases = {
        {"resource pack planned as a mod",
         [](ApplyEnv& e) { e.publish_mod("RRR", "r-1", testing::resource_pack_zip()); }, "content_type",
         "Project RRR: downloaded content is resourcepack, expected mod"},
        {"bytes that are not the published ones",
         [](ApplyEnv& e) {
             e.publish_mod("RRR", "r-1", fabric_jar("rrr"));
             // Replaces the bytes after publishing, so the plan still holds the checksum of the
             // first jar and the download cannot match it.
             e.cdn.put("/data/RRR/r-1/RRR-r-1.jar", fabric_jar("rrr", "tampered"));
         },
         "checksum", ""},
        {"cancel while downloading",
         [](ApplyEnv& e) {
             e.publish_mod("RRR", "r-1", fabric_jar("rrr"));
             // Sets the flag as a request arrives, so the cancel falls in the middle of a
             // download. The hook refers to the fixture of this loop pass, which outlives the
             // apply call.
             e.cdn.on_request([&e] { e.cancel.set(); });
         },
         "cancelled", "Operation cancelled"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, as a set cancel flag or a request hook would carry over into
        // the next.
        ApplyEnv fresh;
        fresh.publish_mod("OLD", "old-1", fabric_jar("old"));
        fresh.install("OLD");
        c.prepare(fresh);
        // Resolved before the snapshot, so that only the apply lies between the two pictures of
        // the folder.
        const ContentPlan plan = fresh.plan_for("RRR");
        auto before = testing::snapshot_tree(fresh.instance_folder());
        // The emptied staging parent may come and go.
        before.erase(".pellix-content/staging");

        const auto state = fresh.apply({plan});
        ASSERT_FALSE(state.has_value()) << c.name;
        EXPECT_EQ(state.error().code, c.code) << c.name << ": " << state.error().message;
        // An empty message in a case means that only the error code is checked.
        if (!c.message.empty()) {
            EXPECT_EQ(state.error().message, c.message) << c.name;
        }
        auto after = testing::snapshot_tree(fresh.instance_folder());
        after.erase(".pellix-content/staging");
        EXPECT_EQ(after, before) << c.name;
    }
}

}  // namespace
}  // namespace pellix::providers

/*
 * Checks how files picked from disk become local content of an instance, and what stays behind
 * when they are refused. A fixture writes the picked files, takes the busy mark, runs the blocking
 * import and looks at the mark afterwards. The tests import a list with and without a repeated
 * file, swap a picked file in the middle of an import through a hook that reads its case from
 * globals, and run through refusals before cancelling.
 */
#include "content/local_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/content_fixture.h"
#include "core/busy.h"
#include "support/digest.h"
#include "support/mod_jars.h"
#include "support/tree_snapshot.h"

namespace pellix::content {
namespace {

namespace fs = std::filesystem;
using testing::fabric_jar;

struct ImportEnv : testing::ContentInstance {
    core::CancelFlag cancel;

    fs::path picked(std::string_view name, const std::string& bytes) const {
        return dir.write(fmt::format("picked/{}", name), bytes);
    }

    core::Result<content::State> import(std::vector<std::string> paths,
                                        std::optional<std::string> world = std::nullopt) {
        // The mark is handed over by move and nothing here releases it, so the check after the
        // call shows that the import did, on success and on failure alike.
        auto mark = core::mark_instance_busy(backend, "pack");
        EXPECT_TRUE(mark.has_value());
        const auto context = core::make_untracked_context("import", cancel, nullptr);
        auto outcome = import_content_files_blocking(std::move(*mark), *backend, "pack", std::move(paths),
                                                     std::move(world), context);
        EXPECT_FALSE(core::busy_cancel_flag(*backend, "pack").has_value()) << "the busy mark is released";
        return outcome;
    }

    // A staging folder that does not exist counts as empty; is_empty would throw on a missing
    // path, so existence is asked first.
    bool staging_is_empty() const {
        const fs::path staging = folder / ".pellix-content/staging";
        return !fs::exists(staging) || fs::is_empty(staging);
    }
};

TEST(ImportContentFiles, ImportsEveryPickedFileAsLocalContentOrNoneOfThem) {
    ImportEnv env;
    const fs::path first = env.picked("first.jar", fabric_jar("first"));
    const fs::path second = env.picked("second.jar", fabric_jar("second"));

    // The third entry clashes with the first although nothing is installed yet. The whole list is
    // refused, second.jar included: the mods folder must not even appear.
    const auto twice = env.import({first.string(), second.string(), first.string()});
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(twice.error().code, "content_duplicate");
    EXPECT_EQ(twice.error().message, "This file is already installed");
    EXPECT_FALSE(fs::exists(env.folder / "mods"));
    EXPECT_TRUE(env.staging_is_empty());

    const auto imported = env.import({first.string(), second.string()});
    ASSERT_TRUE(imported.has_value()) << imported.error().message;
    ASSERT_EQ(imported->items.size(), 2u);
    for (const content::Item& item : imported->items) {
        EXPECT_EQ(item.provider, "local");
        EXPECT_EQ(item.source, "local");
        EXPECT_EQ(item.hash, testing::sha512_of(testing::read_file(env.folder / item.path)));
    }
    EXPECT_EQ(imported->items[0].path, "mods/first.jar");
    EXPECT_EQ(imported->items[0].mod_ids, std::vector<std::string>{"first"});
    EXPECT_EQ(imported->history.back().action, "install");
    EXPECT_TRUE(env.staging_is_empty());

    // Once installed, the same bytes under another name are a duplicate too.
    const fs::path renamed = env.picked("renamed.jar", fabric_jar("first"));
    EXPECT_EQ(env.import({renamed.string()}).error().code, "content_duplicate");
}

// What the seam does to the picked file between hashing and inspecting it.
enum class Swap { replace_by_rename, rewrite_in_place };
Swap g_swap = Swap::replace_by_rename;
fs::path g_replacement;

// Both ways leave the replacement's bytes at the picked path. A rename puts another file there, so
// a handle opened before still reads the old bytes; truncating and rewriting keeps the same file,
// so that handle reads the new ones.
void swap_picked_file(const fs::path& picked) {
    if (g_swap == Swap::replace_by_rename) {
        fs::rename(g_replacement, picked);
        return;
    }
    std::ofstream out(picked, std::ios::binary | std::ios::trunc);
    out << testing::read_file(g_replacement);
}

TEST(ImportContentFiles, AFileSwappedBetweenHashingAndInspectingCannotSlipIn) {
    const std::string original = fabric_jar("original");
    for (const Swap swap : {Swap::replace_by_rename, Swap::rewrite_in_place}) {
        // A new file put in the picked one's place is one the instance would refuse (a Forge mod in
        // a Fabric instance); bytes rewritten in the same file are ones it would take, so only the
        // check of the copy can stop them.
        const std::string intruder =
            swap == Swap::replace_by_rename ? testing::forge_jar("intruder") : fabric_jar("intruder");
        ImportEnv env;
        const fs::path picked = env.picked("mod.jar", original);
        g_swap = swap;
        // Written anew in each pass, since the rename case moves this file away.
        g_replacement = env.dir.write("intruder.jar", intruder);
        import_testing::set_hashed_hook(swap_picked_file);
        const auto outcome = env.import({picked.string()});
        // Taken out before the assertions: a failing ASSERT leaves the test at once, and the hook
        // would then stay set for later imports.
        import_testing::set_hashed_hook(nullptr);
        ASSERT_EQ(testing::read_file(picked), intruder) << "the seam ran";

        if (swap == Swap::replace_by_rename) {
            // The opened file is still the one that was hashed; that is what is judged and copied.
            ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
            ASSERT_EQ(outcome->items.size(), 1u);
            EXPECT_EQ(outcome->items[0].mod_ids, std::vector<std::string>{"original"});
            EXPECT_EQ(outcome->items[0].hash, testing::sha512_of(original));
            EXPECT_EQ(testing::read_file(env.folder / "mods/mod.jar"), original);
        } else {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error().code, "checksum") << outcome.error().message;
            EXPECT_EQ(outcome.error().message, "Source changed during import");
            EXPECT_FALSE(fs::exists(env.folder / "mods"));
        }
        EXPECT_TRUE(env.staging_is_empty());
    }
}

TEST(ImportContentFiles, RefusesWhatTheInstanceCannotTakeAndStopsOnCancel) {
    ImportEnv env;
    // Makes a world folder with a region file but no level.dat. The import does not count that as
    // a world, so naming it gives the same code as naming none.
    env.put("saves/World/region/r.0.0.mca", "");
    const fs::path shader =
        env.picked("shader.zip", testing::make_zip({{"shaders/final.fsh", "void main() {}"}}));
    const fs::path datapack =
        env.picked("data.zip",
                   testing::make_zip({{"pack.mcmeta", R"({"pack": {"pack_format": 15, "description": "D"}})"},
                                      {"data/x/functions/a.mcfunction", "say hi"}}));
    const fs::path forge = env.picked("forge.jar", testing::forge_jar("forgemod"));

    struct Case {
        std::string_view name;
        fs::path path;
        std::optional<std::string> world;
        std::string_view code;
    };
    // One environment serves these cases because each must be refused, so the checks at the end of
    // the test also show that none of them left a mods folder or a staged file.
    for (const Case& c : std::vector<Case>{
             {"shader pack without shader support", shader, std::nullopt, "shader_support"},
             {"data pack without a world", datapack, std::nullopt, "world_required"},
             {"data pack for a world without level.dat", datapack, "World", "world_required"},
             {"mod for another loader", forge, std::nullopt, "content_incompatible"},
         }) {
        const auto outcome = env.import({c.path.string()}, c.world);
        ASSERT_FALSE(outcome.has_value()) << c.name;
        EXPECT_EQ(outcome.error().code, c.code) << c.name << ": " << outcome.error().message;
    }

    // Comes last because the imports of one environment share the flag and nothing here resets it.
    // late.jar is a Fabric mod like those the first test installs, so only the flag can stop it.
    env.cancel.set();
    const auto cancelled = env.import({env.picked("late.jar", fabric_jar("late")).string()});
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().code, "cancelled");
    EXPECT_FALSE(fs::exists(env.folder / "mods"));
    EXPECT_TRUE(env.staging_is_empty());
}

}  // namespace
}  // namespace pellix::content

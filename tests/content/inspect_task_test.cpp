/*
 * Runs inspect_content_files_task on a real instance and checks what it reports for jars that a
 * user offers but has not installed. Each offered file is judged against the instance's loader and
 * game version, against the mods already in its folder and against the other files of the same
 * call. The tests also cover the side effects: content.json is written by a successful call, and
 * the busy mark is released after success and failure alike. A call on an instance that is already
 * marked busy is refused before it writes anything.
 */
#include "content/inspect_task.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "content/compatibility.h"
#include "content_fixture.h"
#include "core/busy.h"
#include "support/zip_writer.h"

namespace pellix::content {
namespace {

namespace fs = std::filesystem;
using pellix::testing::ContentInstance;
using pellix::testing::write_zip;

// A Fabric mod jar with these declared dependencies (JSON members of "depends").
fs::path fabric_jar(const fs::path& path, std::string_view id, std::string_view depends = "",
                    bool bundles = false) {
    // The name is derived from the id, so "fits" is called "fits mod". In the format string
    // doubled braces stand for one, which leaves depends wrapped in a JSON object.
    std::vector<pellix::testing::ZipEntry> entries = {
        {"fabric.mod.json",
         fmt::format(R"({{"id": "{}", "name": "{} mod", "version": "1.0", "depends": {{{}}}}})", id, id,
                     depends)}};
    // The nested jar is what separates bundles.jar from needs-lib.jar: both ask for "library",
    // which nobody provides, yet only the jar without a bundled one is expected to report it
    // missing.
    if (bundles) entries.push_back({"META-INF/jars/bundled.jar", "PK\x05\x06"});
    return write_zip(path, entries);
}

TEST(InspectContentFiles, ChecksDependenciesAndDuplicatesAgainstTheInstance) {
    ContentInstance fx;
    fs::create_directories(fx.folder / "mods");
    // These two are the installed side: fabric-api satisfies the dependency of fits.jar, and
    // sodium collides with the id of sodium-again.jar.
    fabric_jar(fx.folder / "mods/fabric-api.jar", "fabric-api");
    fabric_jar(fx.folder / "mods/sodium.jar", "sodium");
    const fs::path offered = fx.dir / "offered";
    fs::create_directories(offered);
    struct Case {
        const char* file;
        std::string_view id;
        std::string_view depends;
        bool bundles;
        std::optional<CompatibilityIssue> issue;
    };
    const auto missing = [](std::string name, std::string dependency, std::string required) {
        CompatibilityIssue issue = new_compatibility_issue("dependency_missing", name, required, "");
        issue.dependency = dependency;
        return issue;
    };
    const auto duplicate = [] {
        CompatibilityIssue issue = new_compatibility_issue("duplicate", "sodium mod", "", "1.0");
        issue.other = "sodium mod";
        issue.dependency = "sodium";
        return issue;
    }();
    // The fixture records loader 0.15.11, which satisfies the >=0.15 of fits.jar but not >=0.16.
    // Both texts carry the dependency id in front of the version.
    auto loader_too_old = new_compatibility_issue("loader_version", "needs-new-loader mod",
                                                  "fabricloader >=0.16", "fabricloader 0.15.11");
    loader_too_old.dependency = "fabricloader";
    // needs-offered.jar depends on "fits", which is not installed but is offered in the same call,
    // so it has no issue.
    const Case cases[] = {
        {"fits.jar", "fits",
         R"("minecraft": "1.20.x", "fabricloader": ">=0.15", "java": ">=17", "fabric-api": "*")", false,
         std::nullopt},
        {"needs-lib.jar", "needs-lib", R"("library": ">=2")", false,
         missing("needs-lib mod", "library", ">=2")},
        {"needs-offered.jar", "needs-offered", R"("fits": "")", false, std::nullopt},
        {"bundles.jar", "bundles", R"("library": "")", true, std::nullopt},
        {"new-loader.jar", "needs-new-loader", R"("fabricloader": ">=0.16")", false, loader_too_old},
        {"sodium-again.jar", "sodium", "", false, duplicate},
        {"wrong-game.jar", "wrong-game", R"("minecraft": "1.21.x")", false,
         new_compatibility_issue("minecraft", "wrong-game mod", "1.21.x", "1.20.1")},
    };
    // Filled in table order, since the results are matched to the cases by index.
    std::vector<std::string> paths;
    for (const Case& c : cases)
        paths.push_back(fabric_jar(offered / c.file, c.id, c.depends, c.bundles).string());

    const auto inspections = inspect_content_files_task(fx.backend, "pack", paths);
    ASSERT_TRUE(inspections) << inspections.error().message;
    ASSERT_EQ(inspections->size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        const ArchiveInspection& inspection = (*inspections)[i];
        EXPECT_EQ(inspection.file, paths[i]);
        EXPECT_EQ(inspection.issue, cases[i].issue);
        EXPECT_EQ(inspection.compatibility, cases[i].issue ? "incompatible" : "possible");
    }
    // The serialized record, as the interface reads it.
    const auto record = archive_inspection_to_json((*inspections)[1]);
    // Comparing the dumped text pins the order of the keys as well as their values. Index 1 is
    // needs-lib.jar, which declares no Minecraft dependency and so has a null there. The path goes
    // in unescaped, so it must hold no character that JSON would escape.
    EXPECT_EQ(record.dump(),
              fmt::format(R"({{"name":"needs-lib mod","version":"1.0","kind":"mod","loader":"fabric",)"
                          R"("minecraft":null,"compatibility":"incompatible","mod_ids":["needs-lib"],)"
                          R"("file":"{}","issue":{{"reason":"dependency_missing","name":)"
                          R"("needs-lib mod","required":">=2","actual":"","dependency":"library",)"
                          R"("other":""}}}})",
                          paths[1]));
    // The inventory was rescanned and saved, and the mark is free again.
    EXPECT_TRUE(fs::exists(fx.folder / "content.json"));
    EXPECT_FALSE(core::has_busy_marks(*fx.backend));
}

TEST(InspectContentFiles, FirstUninspectableFileFailsTheCall) {
    ContentInstance fx;
    const fs::path good = fabric_jar(fx.dir / "good.jar", "good");
    // The absent file stands between two good ones: the call yields one error and no partial list,
    // even though the first file could be inspected.
    const std::vector<std::string> paths = {good.string(), (fx.dir / "absent.jar").string(), good.string()};
    const auto inspections = inspect_content_files_task(fx.backend, "pack", paths);
    ASSERT_FALSE(inspections);
    EXPECT_EQ(inspections.error().code, "content_archive");
    EXPECT_EQ(inspections.error().message, "Select a regular JAR or ZIP smaller than 512 MB");
    EXPECT_FALSE(core::has_busy_marks(*fx.backend));

    // An empty list is a success with an empty result, not an error.
    const auto none = inspect_content_files_task(fx.backend, "pack", {});
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_TRUE(none->empty());
}

TEST(InspectContentFiles, RefusedWhileTheInstanceIsBusy) {
    ContentInstance fx;
    // Held in a variable so that it outlives the call below.
    const auto held = core::mark_instance_busy(fx.backend, "pack");
    ASSERT_TRUE(held);
    const auto inspections = inspect_content_files_task(fx.backend, "pack", {});
    ASSERT_FALSE(inspections);
    EXPECT_EQ(inspections.error().code, "instance_in_use");
    // The refusal comes before the scan, so no inventory was saved. It applies to an empty list of
    // files too.
    EXPECT_FALSE(fs::exists(fx.folder / "content.json"));
}

}  // namespace
}  // namespace pellix::content

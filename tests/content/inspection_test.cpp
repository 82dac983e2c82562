/*
 * Checks how one archive is judged against one instance, at two levels. inspect_content_archive
 * gets real zip files built from manifest entries and must return an issue with a matching
 * compatibility word, while check_provided_dependency gets hand-made inspections and judges a
 * single requirement on the loader. Both run from tables whose rows carry their own instance, so
 * no backend or data folder is needed. The last test hands over a file of an unsupported type and
 * expects a failed result instead of an issue.
 */
#include "content/inspection.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/compatibility.h"
#include "core/error_codes.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace pellix::content {
namespace {

namespace fs = std::filesystem;
using pellix::testing::TempDir;
using pellix::testing::write_zip;
using pellix::testing::ZipEntry;

// Leaves loader_version unset unless it is given, which is also how an instance without a recorded
// loader version looks to the checks.
core::Instance instance_of(std::string loader, std::string minecraft,
                           std::optional<std::string> loader_version = std::nullopt) {
    core::Instance instance;
    instance.id = "pack";
    instance.loader = std::move(loader);
    instance.minecraft = std::move(minecraft);
    instance.loader_version = std::move(loader_version);
    return instance;
}

// depends is pasted in as the members of a JSON object, so it needs its own quotes; an empty
// string gives a mod without dependencies.
ZipEntry fabric_mod(std::string_view depends) {
    return {"fabric.mod.json", R"({"id": "sodium", "name": "Sodium", "version": "0.5.8", "depends": {)" +
                                   std::string(depends) + "}}"};
}

// Writes two dependencies, one marked with mandatory=true and the other with type="required", so
// both spellings are parsed. Only the Minecraft range varies; the loader range is fixed, and the
// instances used with this helper record no loader version.
ZipEntry forge_mod(std::string_view file, std::string_view loader_id, std::string_view minecraft_range) {
    return {std::string(file),
            "modLoader=\"javafml\"\n[[mods]]\nmodId=\"jei\"\nversion=\"15.2\"\n"
            "displayName=\"JEI\"\n[[dependencies.jei]]\nmodId=\"minecraft\"\n"
            "mandatory=true\nversionRange=\"" +
                std::string(minecraft_range) + "\"\n[[dependencies.jei]]\nmodId=\"" + std::string(loader_id) +
                "\"\ntype=\"required\"\nversionRange=\"[47,)\"\n"};
}

TEST(ContentInspection, FindingsAgainstTheInstance) {
    struct Case {
        const char* label;
        std::vector<ZipEntry> entries;
        core::Instance instance;
        std::optional<CompatibilityIssue> issue;
    };
    // Loader rows are not symmetric: a Fabric mod is accepted on Quilt, but a Quilt mod is refused
    // on Fabric. In the range rows ">=1.20 <1.21" takes 1.20.1 and misses 1.21.1, and
    // "[1.20,1.21)" includes its lower end and excludes its upper one. An array of versions means
    // any of them and is reported joined with " || ". The snapshot 24w14a cannot be placed in a
    // numeric range, and that gives no issue instead of a refusal.
    const std::vector<Case> cases = {
        {"fabric mod on fabric",
         {fabric_mod(R"("minecraft": ">=1.20 <1.21")")},
         instance_of("fabric", "1.20.1"),
         std::nullopt},
        {"fabric mod on quilt",
         {fabric_mod(R"("minecraft": "~1.20.1")")},
         instance_of("quilt", "1.20.4"),
         std::nullopt},
        {"fabric mod on forge",
         {fabric_mod("")},
         instance_of("forge", "1.20.1"),
         new_compatibility_issue("loader", "Sodium", "fabric", "forge")},
        {"fabric mod on vanilla",
         {fabric_mod("")},
         instance_of("vanilla", "1.20.1"),
         new_compatibility_issue("loader", "Sodium", "fabric", "vanilla")},
        {"quilt mod on fabric",
         {{"quilt.mod.json", R"({"quilt_loader": {"id": "q", "version": "1", "metadata": {"name": "Q"}}})"}},
         instance_of("fabric", "1.20.1"),
         new_compatibility_issue("loader", "Q", "quilt", "fabric")},
        {"fabric range misses the game version",
         {fabric_mod(R"("minecraft": ">=1.20 <1.21")")},
         instance_of("fabric", "1.21.1"),
         new_compatibility_issue("minecraft", "Sodium", ">=1.20 <1.21", "1.21.1")},
        {"fabric array of versions",
         {fabric_mod(R"("minecraft": ["1.19.4", "1.20.x"])")},
         instance_of("fabric", "1.18.2"),
         new_compatibility_issue("minecraft", "Sodium", "1.19.4 || 1.20.x", "1.18.2")},
        {"forge maven range misses",
         {forge_mod("META-INF/mods.toml", "forge", "[1.20,1.21)")},
         instance_of("forge", "1.19.2"),
         new_compatibility_issue("minecraft", "JEI", "[1.20,1.21)", "1.19.2")},
        {"forge maven range fits",
         {forge_mod("META-INF/mods.toml", "forge", "[1.20,1.21)")},
         instance_of("forge", "1.20.1"),
         std::nullopt},
        {"neoforge mod on forge",
         {forge_mod("META-INF/neoforge.mods.toml", "neoforge", "[1.21,)")},
         instance_of("forge", "1.21"),
         new_compatibility_issue("loader", "JEI", "neoforge", "forge")},
        {"unreadable range is no finding",
         {fabric_mod(R"("minecraft": ">=1.20")")},
         instance_of("fabric", "24w14a"),
         std::nullopt},
        {"packs have no loader",
         {{"pack.mcmeta", R"({"pack": {"pack_format": 15, "description": "x"}})"}},
         instance_of("vanilla", "1.20.1"),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each row, because they all write the same file name.
        TempDir dir;
        const auto inspection = inspect_content_archive(write_zip(dir / "file.jar", c.entries), c.instance);
        ASSERT_TRUE(inspection) << inspection.error().message;
        EXPECT_EQ(inspection->issue, c.issue);
        // "possible" also covers the rows where nothing could be decided, so it does not promise
        // that the mod will run.
        EXPECT_EQ(inspection->compatibility, c.issue ? "incompatible" : "possible");
    }
}

TEST(ContentInspection, LoaderVersionDependenciesAreCheckedAgainstTheInstalledLoader) {
    // Built by hand because check_provided_dependency takes the inspection and the requirement
    // separately; no archive has to be read.
    const auto mod = [](std::string name, std::string loader) {
        ArchiveInspection inspection;
        inspection.name = std::move(name);
        inspection.kind = core::ContentKind::mod;
        inspection.loader = std::move(loader);
        return inspection;
    };
    const ArchiveInspection fabric = mod("Sodium", "fabric");
    const ArchiveInspection forge = mod("JEI", "forge");
    struct Case {
        const char* label;
        // Refers to one of the two inspections above, which outlive the table.
        const ArchiveInspection& inspection;
        std::string_view id;
        std::string_view requirement;
        core::Instance instance;
        // The expected required and actual texts, in that order; empty where no issue may be
        // found.
        std::optional<std::pair<std::string, std::string>> required_actual;
    };
    // On Quilt the recorded 0.26.0 is the Quilt loader's version, so it must not be held against
    // "fabricloader <0.15", which it would miss. It does count for quilt_loader, where >=0.27
    // fails. For Forge, "1.20.1-47.2.0" must be compared as 47.2.0: taken from its start, 1.20.1
    // would fall below the 47.1 of "[47.1,)". A missing loader version, or a dependency such as
    // java that the instance says nothing about, yields no issue.
    const Case cases[] = {
        {"new enough", fabric, "fabricloader", ">=0.15", instance_of("fabric", "1.20.1", "0.15.11"),
         std::nullopt},
        {"too old", fabric, "fabricloader", ">=0.15", instance_of("fabric", "1.20.1", "0.14.21"),
         std::pair{"fabricloader >=0.15", "fabricloader 0.14.21"}},
        {"quilt's fabric loader version is not recorded", fabric, "fabricloader", "<0.15",
         instance_of("quilt", "1.20.1", "0.26.0"), std::nullopt},
        {"quilt loader too old", fabric, "quilt_loader", ">=0.27", instance_of("quilt", "1.20.1", "0.26.0"),
         std::pair{"quilt_loader >=0.27", "quilt_loader 0.26.0"}},
        {"forge version with the game version in front", forge, "forge", "[47.1,)",
         instance_of("forge", "1.20.1", "1.20.1-47.2.0"), std::nullopt},
        {"forge too old", forge, "forge", "[47.1,)", instance_of("forge", "1.20.1", "47.0.3"),
         std::pair{"forge [47.1,)", "forge 47.0.3"}},
        {"no loader version recorded", fabric, "fabricloader", ">=0.15", instance_of("fabric", "1.20.1"),
         std::nullopt},
        {"java is not known here", fabric, "java", ">=21", instance_of("fabric", "1.20.1", "0.15.0"),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto issue = check_provided_dependency(c.inspection, c.id, c.requirement, c.instance);
        // Comparing presence first makes the dereferences below valid: past the next line both the
        // issue and the expected pair exist.
        ASSERT_EQ(issue.has_value(), c.required_actual.has_value());
        if (!issue) continue;
        EXPECT_EQ(issue->reason, "loader_version");
        EXPECT_EQ(issue->required, c.required_actual->first);
        EXPECT_EQ(issue->actual, c.required_actual->second);
    }
}

TEST(ContentInspection, FailuresAreTheArchiveReadersOwn) {
    TempDir dir;
    // The file exists and can be read, so the refusal is about its type and not about a missing
    // path.
    const auto refused =
        inspect_content_archive(dir.write("notes.txt", "x"), instance_of("fabric", "1.20.1"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, core::codes::kContentArchive);
    EXPECT_EQ(refused.error().message, "Unsupported file type");
}

}  // namespace
}  // namespace pellix::content

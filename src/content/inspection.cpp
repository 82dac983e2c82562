/*
 * Judges what an archive declares against one instance. The metadata is read first, then a mod's
 * loader is compared, then its game version, and the first finding is stored in the inspection.
 * The dependency check is also callable by itself, for other requirements on things the instance
 * provides.
 */
#include "content/inspection.h"

#include <utility>

#include <fmt/format.h>

#include "content/archive_metadata.h"
#include "content/compatibility.h"
#include "content/version_range.h"

namespace pellix::content {

namespace {

// Fabric mods load on Quilt; every other mod needs its own loader.
bool loader_runs(std::string_view made_for, std::string_view instance_loader) {
    return made_for == instance_loader || (made_for == "fabric" && instance_loader == "quilt");
}

// The mod's own loader picks the range syntax, not the instance's; a mod that declares no loader
// is read with Fabric's.
RangeSyntax syntax_of(const ArchiveInspection& inspection) {
    const std::string loader = inspection.loader.value_or("");
    return loader == "forge" || loader == "neoforge" ? RangeSyntax::maven : RangeSyntax::fabric;
}

// The loader id whose version is the instance's loader version. Quilt also provides
// "fabricloader", at a Fabric version of its own choosing that the instance does not record.
bool is_versioned_loader_id(std::string_view id, std::string_view loader) {
    if (id == "fabricloader") return loader == "fabric";
    if (id == "quilt_loader") return loader == "quilt";
    // Comparing with the loader keeps a "forge" requirement from being measured against a NeoForge
    // version.
    return (id == "forge" || id == "neoforge") && id == loader;
}

// The loader version as the mod's requirement counts it: Forge versions are kept with the game
// version in front ("1.20.1-47.2.0"), which the mod's range leaves out.
std::string comparable_loader_version(const core::Instance& instance) {
    std::string version = instance.loader_version.value_or("");
    const std::string prefix = instance.minecraft + "-";
    // With game version "1.20.1", "1.20.1-47.2.0" becomes "47.2.0"; a version without that prefix
    // stays whole. An empty game version would make the prefix a bare "-", hence the first test.
    if (!instance.minecraft.empty() && version.starts_with(prefix)) version.erase(0, prefix.size());
    return version;
}

void mark(ArchiveInspection& inspection, CompatibilityIssue issue) {
    inspection.issue = std::move(issue);
    inspection.compatibility = "incompatible";
}

}  // namespace

core::Result<ArchiveInspection> inspect_content_archive(const std::filesystem::path& path,
                                                        const core::Instance& instance) {
    ArchiveInspection inspection = PELLIX_TRY(read_archive_metadata(path));
    check_inspection_against_instance(inspection, instance);
    return inspection;
}

void check_inspection_against_instance(ArchiveInspection& inspection, const core::Instance& instance) {
    // Clears any earlier verdict, so an inspection can be checked again, even against another
    // instance. Content other than mods keeps this result.
    inspection.compatibility = "possible";
    inspection.issue.reset();
    if (inspection.kind != core::ContentKind::mod) return;
    if (inspection.loader && !loader_runs(*inspection.loader, instance.loader)) {
        mark(inspection,
             new_compatibility_issue("loader", inspection.name, *inspection.loader, instance.loader));
        // Stops here so that a game version finding cannot replace the loader finding.
        return;
    }
    if (!inspection.minecraft) return;
    if (auto issue = check_provided_dependency(inspection, "minecraft", *inspection.minecraft, instance))
        mark(inspection, std::move(*issue));
}

std::vector<std::string> instance_provided_ids(const core::Instance& instance) {
    std::vector<std::string> ids = {"minecraft", "java"};
    if (instance.loader == "fabric") ids.emplace_back("fabricloader");
    if (instance.loader == "quilt") {
        ids.emplace_back("quilt_loader");
        ids.emplace_back("fabricloader");
    }
    if (instance.loader == "forge" || instance.loader == "neoforge") ids.push_back(instance.loader);
    return ids;
}

std::optional<CompatibilityIssue> check_provided_dependency(const ArchiveInspection& inspection,
                                                            std::string_view id, std::string_view requirement,
                                                            const core::Instance& instance) {
    if (id == "minecraft") {
        // No answer from the comparison counts as satisfied; only a definite mismatch becomes a
        // finding.
        if (version_satisfies(requirement, instance.minecraft, syntax_of(inspection)).value_or(true))
            return std::nullopt;
        return new_compatibility_issue("minecraft", inspection.name, std::string(requirement),
                                       instance.minecraft);
    }
    // "java" ends here without a finding, as does "fabricloader" on Quilt or an instance with no
    // recorded loader version.
    if (!is_versioned_loader_id(id, instance.loader) || !instance.loader_version) return std::nullopt;
    const std::string version = comparable_loader_version(instance);
    if (version_satisfies(requirement, version, syntax_of(inspection)).value_or(true)) return std::nullopt;
    // The finding shows the loader version as recorded, though the shortened one was compared:
    // "forge 1.20.1-47.2.0", not "forge 47.2.0".
    CompatibilityIssue issue =
        new_compatibility_issue("loader_version", inspection.name, fmt::format("{} {}", id, requirement),
                                fmt::format("{} {}", id, *instance.loader_version));
    issue.dependency = std::string(id);
    return issue;
}

}  // namespace pellix::content

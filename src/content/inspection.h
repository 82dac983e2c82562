#pragma once

// Inspecting a content archive against the instance it would go into: what the archive declares
// (read_archive_metadata) and whether its loader and game version fit the instance.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/state.h"
#include "core/error.h"
#include "core/instance.h"

namespace pellix::content {

// The inspection of the JAR or ZIP at `path` compared with the instance: `compatibility`
// "incompatible" with the first finding as `issue` when a mod is made for another loader (a Fabric
// mod runs on Quilt too) or declares a game version the instance does not have; otherwise
// "possible" and no issue. Requirements that cannot be read are no finding. Failures are those of
// read_archive_metadata (code "content_archive").
core::Result<ArchiveInspection> inspect_content_archive(const std::filesystem::path& path,
                                                        const core::Instance& instance);

// The comparison of inspect_content_archive on an inspection already read.
void check_inspection_against_instance(ArchiveInspection& inspection, const core::Instance& instance);

// The mod ids the instance itself provides: "minecraft", "java" and its loader's own ids
// (Fabric "fabricloader"; Quilt "quilt_loader" and "fabricloader"; Forge "forge"; NeoForge
// "neoforge").
std::vector<std::string> instance_provided_ids(const core::Instance& instance);

// A declared dependency on something the instance provides, checked against it: a "minecraft"
// requirement against the game version (reason "minecraft"), a loader id's requirement against the
// loader version (reason "loader_version"). Empty when it holds, cannot be read, or concerns
// something the instance does not say (Java's version).
std::optional<CompatibilityIssue> check_provided_dependency(const ArchiveInspection& inspection,
                                                            std::string_view id, std::string_view requirement,
                                                            const core::Instance& instance);

}  // namespace pellix::content

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/operation_context.h"
#include "modpacks/install_request.h"

// Installing one file of a CurseForge modpack as an instance folder, or as a new instance.
namespace pellix::modpacks {

inline constexpr std::string_view kCurseForgeReceiptFile = "curseforge-files.json";
inline constexpr std::string_view kCurseForgeManifestFile = "curseforge-manifest.json";

// "curseforge-<project>-<file>", both in decimal.
std::string curseforge_instance_id(std::uint32_t project_id, std::uint32_t file_id);

// Installs pack file `request.version_id` of CurseForge project `request.project_id` (both decimal
// numbers of 32 bits, else "modpack" "Invalid CurseForge project ID" or "Invalid CurseForge file ID")
// as the instance folder <root>/curseforge-<project>-<file>, and answers its record, which it holds as
// its instance.json. The project and every project the manifest names must allow distribution; the
// pack archive is kept in `request.cache` as curseforge-<p>-<f>.zip. The manifest's required files go
// into mods, resourcepacks or shaderpacks by their project's class, the overrides are copied over
// them (never onto Pellix's own files, worlds, screenshots or logs), and the receipts
// (curseforge-files.json, one entry per file with the SHA-512 it ends up with) and
// curseforge-manifest.json are written beside instance.json, and pack-content-files.json lists the
// receipts followed by the mods and packs that only the overrides brought ({hash, path}). Two manifest
// entries for one destination are one file when they name the same project file, else the manifest
// is refused. All the work happens in a hidden staging folder below the root that is renamed into
// place whole, so a failure or cancel before that leaves only the cached archive. An instance folder
// that exists already is answered as it is. Registers nothing.
core::Result<core::Instance> install_curseforge_version(
    const InstallerServices& services, const InstallRequest& request,
    const std::shared_ptr<core::OperationContext>& context);

// Installs pack file `file_id` of CurseForge project `project_id` as the new instance
// "curseforge-<project>-<file>" (install_curseforge_version into the folder resolve_instance_dir
// answers for it, the archive kept in the backend's cache), registers it and scans its content.
core::Result<core::Instance> install_curseforge_archive(
    const InstallerServices& services, const std::shared_ptr<core::OperationContext>& context,
    std::uint32_t project_id, std::uint32_t file_id);

// Copies every file below `root` to the same relative path below `base`, through
// check_reserved_instance_path; a link anywhere below `root` is "unsafe_path" "Overrides contain a
// link". Existing files are overwritten. Blocking.
core::Result<void> copy_pack_overrides(const std::filesystem::path& root, const std::filesystem::path& base,
                                       const core::CancelFlag& cancel);

}  // namespace pellix::modpacks

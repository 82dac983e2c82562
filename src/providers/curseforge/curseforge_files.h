#pragma once

// CurseForge files in the one shape the rest of the program reasons about: the Modrinth-shaped
// ProviderVersion. Also the reading of CurseForge ids and of the loader names a file lists among
// its game versions.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/state.h"
#include "core/backend.h"
#include "core/content_kind.h"
#include "core/error.h"
#include "providers/provider_access.h"

namespace pellix::providers::curseforge {

// An unsigned decimal number of at most 4,294,967,295: one leading "+" allowed, leading zeros
// allowed, nothing else. "provider_project" "Invalid CurseForge ID" otherwise.
core::Result<std::uint32_t> parse_curseforge_id(std::string_view text);

// CurseForge's modLoaderType number of a loader name ("forge" 1, "fabric" 4, "quilt" 5, "neoforge"
// 6); empty for any other text.
std::string_view mod_loader_type(std::string_view loader);

// Every text element of the record's gameVersions, in order (game versions and labels alike).
std::vector<std::string> curseforge_game_versions(const nlohmann::json& file);

// The loader names among the record's gameVersions, lower-cased: forge, fabric, quilt and neoforge
// ("neo forge" read as neoforge), in order, duplicates kept.
std::vector<std::string> split_curseforge_game_versions(const nlohmann::json& file);

// The file as a ProviderVersion (members in key order); "datapack" is added to its loaders for the
// kind "datapack". Pure; a record of any shape converts.
nlohmann::json curseforge_file_to_version(const nlohmann::json& file, std::optional<core::ProjectKind> kind);

// The most positions a file listing reads: 0 to 9,999.
inline constexpr std::uint64_t kFileListingLimit = 10'000;

// Every file of a project that fits the filters, page by page (50 a page), as versions ordered
// releases first and newest first. `game` and `loader` empty mean any; only "mod" and "modpack" are
// filtered by loader (none, a name that is no kind, is not); without `beta` only releases are kept. A page
// without a data array is "metadata" "CurseForge versions missing"; a listing that would read past position
// 9,999 is "metadata" "Too many CurseForge file versions".
core::Result<std::vector<nlohmann::json>> list_curseforge_files(
    core::Backend& backend, const ProviderAccess& access, std::optional<core::ProjectKind> kind,
    std::string_view project, std::string_view game, std::string_view loader, bool beta);

}  // namespace pellix::providers::curseforge

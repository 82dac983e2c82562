#pragma once

#include <cstdint>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/instance.h"
#include "core/runtime.h"
#include "game/game_endpoints.h"

// Old Forge installers, whose install_profile.json carries the whole version document under
// `versionInfo` and names the one library the archive itself holds. They are unpacked, never run.
namespace pellix::game::loaders {

// The loader library inside a legacy installer may declare at most 128 MiB.
inline constexpr std::uint64_t kLegacyPayloadLimit = 128ull * 1024 * 1024;

// Installs a legacy Forge loader for the instance from a downloaded and verified installer:
// checks that the installer targets the instance's game version, unpacks the entry `install` →
// `filePath` (exact name) to `cache/libraries/<Maven path of install → path>` through a temporary
// ".part" name and a rename, writes its checksum side file, points the loader's own library in the
// profile at the Forge Maven repository, writes `loader.json` at `record_path` and returns that
// profile. The profile is checked before anything is written. A failure or a cancel during the
// unpacking leaves no temporary file and the cached library as it was. Blocking.
core::Result<nlohmann::json> install_legacy_loader(
    const std::filesystem::path& data_folder, const core::Instance& instance,
    const std::filesystem::path& installer, const nlohmann::json& installer_profile,
    const std::filesystem::path& record_path, const GameEndpoints& endpoints, const core::CancelFlag& cancel);

}  // namespace pellix::game::loaders

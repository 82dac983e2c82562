#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/runtime.h"
#include "game/download_artifact.h"
#include "game/game_endpoints.h"

// The game's content-addressed assets: the index of a version, its objects under
// `<cache>/assets/objects/<first two hash characters>/<hash>`, and the copies by name that the old
// index formats (`virtual`, `map_to_resources`) expect.
namespace pellix::game {

struct AssetIndexRef {
    std::string name;
    std::filesystem::path file;
    DownloadArtifact artifact;
};

// The version's asset index: named by `assetIndex` → `id`, else `assets`, stored as
// `<cache>/assets/indexes/<name>.json` and downloaded from `assetIndex`.
core::Result<AssetIndexRef> resolve_asset_index(const nlohmann::json& version,
                                                const std::filesystem::path& cache_folder,
                                                const GameEndpoints& endpoints);

// One download per distinct object hash, in key order, each checked by its SHA-1. Every member must
// carry a 40-character hexadecimal `hash` ("Invalid asset hash").
core::Result<std::vector<DownloadArtifact>> resolve_asset_objects(const nlohmann::json& index,
                                                                  const std::filesystem::path& cache_folder,
                                                                  const GameEndpoints& endpoints);

// For an index marked `virtual` or `map_to_resources`, copies every object to its name under
// `<cache>/assets/virtual/<index name>` or, for `map_to_resources`, `<instance>/resources`. Names
// already present are left as they are. The cancel flag is read before each copy.
core::Result<void> copy_virtual_assets(const nlohmann::json& index, std::string_view index_name,
                                       const std::filesystem::path& cache_folder,
                                       const std::filesystem::path& instance_folder,
                                       const core::CancelFlag& cancel);

}  // namespace pellix::game

/*
 * Turns a version's asset metadata into download entries and, for the old index formats, into
 * copies under readable names. The version document first yields the index file and its download;
 * the parsed content of that index then feeds the other two functions. Copying reads from the same
 * object paths that the download entries target, so those objects must be on disk before it
 * starts. Nothing is downloaded here, and the first bad member ends a call with an error.
 */
#include "game/assets.h"

#include <set>

#include "core/files.h"
#include "core/json_members.h"
#include "core/paths.h"
#include "game/version_metadata.h"
#include "platform/fs.h"

namespace pellix::game {

namespace {

using core::json_member;
using nlohmann::json;

// Only a JSON boolean true counts; the text "true" or the number 1 does not.
bool is_true(const json& index, std::string_view key) {
    const json* value = json_member(index, key);
    return value && value->is_boolean() && value->get<bool>();
}

// Must pass before a hash is put into a path or URL: hexadecimal digits cannot form a separator or
// "..", and the fixed length guarantees the two characters that name the subfolder.
bool is_hex_digest(const std::string& text) {
    if (text.size() != 40) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::filesystem::path object_path(const std::filesystem::path& cache_folder, const std::string& hash) {
    return cache_folder / "assets" / "objects" / hash.substr(0, 2) / hash;
}

// The returned pointer refers into the JSON document, so it is valid only while that document
// lives unchanged.
core::Result<const std::string*> object_hash(const json& object) {
    const json* hash = json_member(object, "hash");
    if (!hash || !hash->is_string() || !is_hex_digest(hash->get_ref<const std::string&>()))
        return std::unexpected(core::BackendError(core::codes::kMetadata, "Invalid asset hash"));
    return &hash->get_ref<const std::string&>();
}

}  // namespace

core::Result<AssetIndexRef> resolve_asset_index(const nlohmann::json& version,
                                                const std::filesystem::path& cache_folder,
                                                const GameEndpoints& endpoints) {
    const json* index = json_member(version, "assetIndex");
    const json* id = index ? json_member(*index, "id") : nullptr;
    // The fallback also applies when `assetIndex` exists but its `id` is missing or not a string.
    // The download entry below still comes from `assetIndex`, whichever member gave the name.
    if (!id || !id->is_string()) id = json_member(version, "assets");
    if (!id || !id->is_string())
        return std::unexpected(core::BackendError(core::codes::kMetadata, "Asset index missing"));
    const std::string name = id->get<std::string>();
    std::filesystem::path file =
        PELLIX_TRY(core::validate_relative_path(cache_folder / "assets" / "indexes", name + ".json"));
    // Without `assetIndex` a JSON null is passed on, and an error from the parser is returned to
    // the caller.
    DownloadArtifact artifact = PELLIX_TRY(parse_download_entry(index ? *index : json(), file, endpoints));
    return AssetIndexRef{name, std::move(file), std::move(artifact)};
}

core::Result<std::vector<DownloadArtifact>> resolve_asset_objects(const nlohmann::json& index,
                                                                  const std::filesystem::path& cache_folder,
                                                                  const GameEndpoints& endpoints) {
    const json* objects = json_member(index, "objects");
    if (!objects || !objects->is_object())
        return std::unexpected(core::BackendError(core::codes::kMetadata, "Asset objects missing"));
    const std::string base = endpoints.resource_base();
    std::vector<DownloadArtifact> artifacts;
    std::set<std::string> taken;
    // nlohmann's object keeps its members sorted by key, byte-wise.
    for (const auto& [key, object] : objects->items()) {
        const std::string& hash = *PELLIX_TRY(object_hash(object));
        // Two names with the same content share one object file, so the second adds no download.
        // Its hash has still been checked by then.
        if (!taken.insert(hash).second) continue;
        DownloadArtifact artifact;
        // nlohmann keeps signed and unsigned integers apart, so both kinds are accepted. A
        // negative, fractional or missing size is not an error; the artifact just keeps its
        // default size.
        if (const json* size = json_member(object, "size"); size && size->is_number_unsigned())
            artifact.size = size->get<std::uint64_t>();
        else if (size && size->is_number_integer() && size->get<std::int64_t>() >= 0)
            artifact.size = static_cast<std::uint64_t>(size->get<std::int64_t>());
        artifact.url = base + hash.substr(0, 2) + "/" + hash;
        artifact.target = object_path(cache_folder, hash);
        artifact.checksum = core::Checksum{hash, "sha1"};
        artifacts.push_back(std::move(artifact));
    }
    return artifacts;
}

core::Result<void> copy_virtual_assets(const nlohmann::json& index, std::string_view index_name,
                                       const std::filesystem::path& cache_folder,
                                       const std::filesystem::path& instance_folder,
                                       const core::CancelFlag& cancel) {
    const bool to_resources = is_true(index, "map_to_resources");
    // An unmarked index succeeds here without its `objects` being looked at. When both marks are
    // set, `map_to_resources` wins and the index name goes unused.
    if (!to_resources && !is_true(index, "virtual")) return {};
    const json* objects = json_member(index, "objects");
    if (!objects || !objects->is_object())
        return std::unexpected(core::BackendError(core::codes::kMetadata, "Asset objects missing"));
    std::filesystem::path root;
    if (to_resources) {
        root = instance_folder / "resources";
    } else {
        root = PELLIX_TRY(core::validate_relative_path(cache_folder / "assets" / "virtual", index_name));
    }
    for (const auto& [key, object] : objects->items()) {
        PELLIX_TRY(cancel.check());
        const std::string& hash = *PELLIX_TRY(object_hash(object));
        const std::filesystem::path destination = PELLIX_TRY(core::validate_relative_path(root, key));
        // Skipping by name alone, without comparing content, lets a run that was cancelled or
        // failed halfway be repeated: finished copies stay and only the gaps are filled.
        if (platform::path_info(destination, platform::FollowLinks::no)) continue;
        PELLIX_TRY(core::open_dir_no_follow(destination.parent_path(), true));
        PELLIX_TRY(core::copy_file_atomic(object_path(cache_folder, hash), destination));
    }
    return {};
}

}  // namespace pellix::game

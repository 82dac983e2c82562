#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json.h"
#include "core/record_fields.h"
#include "core/runtime.h"
#include "game/download_artifact.h"
#include "platform/os_facts.h"

// The `Prepared` receipt of an instance (`runtime.json`): the verified launch set of its game
// version, and the file lists that prove it.
namespace pellix::game {

using PathSize = std::pair<std::string, std::uint64_t>;

// Members in the order they are written.
struct Prepared {
    std::string platform;
    nlohmann::json metadata;
    std::vector<std::string> classpath;
    std::string natives;
    std::string assets;
    std::string asset_index;
    std::uint32_t java_major = 0;
    std::optional<std::string> logging;
    std::vector<PathSize> files;
    std::vector<Receipt> integrity;

    bool operator==(const Prepared&) const = default;
};

}  // namespace pellix::game

namespace pellix::core {

// The written form; deserialize_prepared reads it with checks of its own beyond the table.
template <>
struct RecordFields<game::Prepared> {
    using Prepared = game::Prepared;
    static constexpr std::string_view name = "struct Prepared";
    static constexpr auto fields = std::tuple{
        field("platform", &Prepared::platform),
        field("metadata", &Prepared::metadata, Missing::refused),
        field("classpath", &Prepared::classpath, Missing::refused),
        field("natives", &Prepared::natives, Missing::refused),
        field("assets", &Prepared::assets, Missing::refused),
        field("asset_index", &Prepared::asset_index, Missing::refused),
        field("java_major", &Prepared::java_major, Missing::refused),
        field("logging", &Prepared::logging),
        field("files", &Prepared::files),
        field("integrity", &Prepared::integrity),
    };
};

}  // namespace pellix::core

namespace pellix::game {

// The pretty JSON text of the record (two-space indentation, members in declared order, the
// members of `metadata` in key order).
core::Result<std::string> print_prepared(const Prepared& prepared);
// print_prepared written atomically to `path`.
core::Result<void> write_prepared(const std::filesystem::path& path, const Prepared& prepared);

// Reads `runtime.json` strictly: the member form (any order, unknown members skipped, a repeated
// member refused) or the positional form; `platform`, `logging`, `files` and `integrity` may be
// absent; nothing but white space after the value. Errors: code "metadata" with line and column.
core::Result<Prepared> deserialize_prepared(std::string_view bytes);

// The receipts as a JSON array, each receipt an object {path, size, sha256} (the pack receipts).
nlohmann::ordered_json receipts_to_json(const std::vector<Receipt>& receipts);
// A list of receipts, each an object {path, size, sha256} or the array [path, size, sha256].
core::Result<std::vector<Receipt>> deserialize_receipt(const core::JsonNode& node);

// Hashes a file opened without following links into its receipt.
core::Result<Receipt> hash_file_sha256(const std::filesystem::path& path, const core::CancelFlag* cancel);
// The lower-case SHA-256 of one file, on the blocking pool.
std::future<core::Result<std::string>> hash_receipt_file_task(core::Runtime& runtime,
                                                              std::filesystem::path path,
                                                              core::CancelFlag cancel);
// Lower-case SHA-256 digests by path (its native text), taken while the files were downloaded.
using KnownSha256 = std::unordered_map<std::string, std::string>;

// The receipts of every path in order; the first failure ends the list. A path with a digest in
// `known` is reached and measured as any other, and refused where any other is, but its content
// is not read again: its receipt takes that digest.
core::Result<std::vector<Receipt>> hash_receipt_list(const std::vector<std::filesystem::path>& paths,
                                                     const core::CancelFlag* cancel,
                                                     const KnownSha256& known = {});
// hash_receipt_list as one task on the blocking pool.
std::future<core::Result<std::vector<Receipt>>> hash_receipt_list_task(
    core::Runtime& runtime, std::vector<std::filesystem::path> paths, core::CancelFlag cancel,
    KnownSha256 known = {});

// The targets of the artifacts in order, appended to `paths`.
std::vector<std::filesystem::path> collect_artifact_paths(const std::vector<DownloadArtifact>& artifacts,
                                                          std::vector<std::filesystem::path> paths = {});
// The targets of the artifacts that carry no checksum, in order.
std::vector<std::filesystem::path> collect_unchecked_paths(const std::vector<DownloadArtifact>& artifacts);
// Appends every entry below `folder` that is not a folder, depth first; links (also to folders) are
// listed, not entered.
core::Result<void> list_files_recursive(const std::filesystem::path& folder,
                                        std::vector<std::filesystem::path>& paths);

// True when every class path entry is, as exact text, the path of one of the receipts.
bool receipts_cover_classpath(const Prepared& prepared);

// The record as it reads in a copy of the folder it was made in: every path that lies inside
// `recorded_folder` (natives, assets, class path, files and receipts) moved to the same place below
// `folder`. Other paths, the metadata and the logging argument stay as they are.
Prepared relocate_prepared(Prepared prepared, const std::filesystem::path& recorded_folder,
                           const std::filesystem::path& folder);

// Whether the recorded files still match the disk: receipts, the roots they must lie under, the
// cancel flag. Version preparation passes the download engine's verification of recorded files.
using FileListVerifier = std::function<core::Result<bool>(
    std::vector<Receipt>, std::vector<std::filesystem::path>, const core::CancelFlag&)>;

// The reuse check of a stored record: its receipts verify under the cache folder and the instance
// folder, it was prepared for this system, its receipts cover its class path, and its natives
// folder lies inside the instance folder and opens as a folder without following links. Errors
// are those of the verification (a read failure, a cancel).
core::Result<bool> stored_receipt_reusable(const Prepared& prepared,
                                           const std::filesystem::path& cache_folder,
                                           const std::filesystem::path& instance_folder,
                                           const platform::OsFacts& facts, const core::CancelFlag& cancel,
                                           const FileListVerifier& verify);

}  // namespace pellix::game

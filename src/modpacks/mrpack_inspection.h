#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/record_fields.h"
#include "modpacks/mrpack_index.h"

// The complete check of a `.mrpack` file before it is previewed or installed: the file, every entry
// of the archive, the index and the files it lists, and the override trees.
namespace pellix::modpacks {

inline constexpr std::uint64_t kMaxMrpackBytes = 16ull << 30;
inline constexpr std::uint64_t kMaxMrpackEntries = 50'000;
inline constexpr std::uint64_t kMaxIndexBytes = 16ull << 20;
inline constexpr std::uint64_t kMaxMrpackExpandedBytes = 32ull << 30;
inline constexpr std::size_t kMaxIndexFiles = 50'000;

struct MrpackInspection {
    Index index;
    std::string path;  // the inspected path as text
    std::string version;
    std::string minecraft;
    std::string loader;  // "vanilla", "fabric", "quilt", "forge" or "neoforge"
    std::string name;
    std::string sha256;  // of the whole file, lower-case hex
    std::optional<std::string> loader_version;
    std::uint64_t files = 0;           // index files the client installs
    std::uint64_t download_bytes = 0;  // their declared sizes together
    std::uint64_t archive_bytes = 0;
    std::uint64_t expanded_bytes = 0;  // declared sizes of the named archive entries together
};

}  // namespace pellix::modpacks

namespace pellix::core {

// The preview form shown before an import: the index and the expanded size are not part of it.
template <>
struct RecordFields<modpacks::MrpackInspection> {
    using Inspection = modpacks::MrpackInspection;
    static constexpr std::string_view name = "struct MrpackInspection";
    static constexpr auto fields = std::tuple{
        field("path", &Inspection::path),
        field("name", &Inspection::name),
        field("minecraft", &Inspection::minecraft),
        field("loader", &Inspection::loader),
        field("loader_version", &Inspection::loader_version),
        field("version", &Inspection::version),
        field("files", &Inspection::files),
        field("download_bytes", &Inspection::download_bytes),
        field("archive_bytes", &Inspection::archive_bytes),
        field("sha256", &Inspection::sha256),
    };
};

}  // namespace pellix::core

namespace pellix::modpacks {

// What the index rules derive from a valid index.
struct IndexSummary {
    std::string minecraft;
    std::string loader;
    std::optional<std::string> loader_version;
    std::uint64_t download_bytes = 0;
};

// The index rules: format 1 for "minecraft", a version label, the game version and at most one
// known loader with well-formed versions, and for every file the client installs a safe unreserved
// path met only once, a well-formed SHA-512 or SHA-1 digest and a first download address that
// passes check_pack_download_url. Refusals are "mrpack_archive", the loader ones "mrpack_loader".
core::Result<IndexSummary> validate_mrpack_index(const Index& index);

// The address must parse ("Invalid file download URL") and pass the public HTTPS policy (its own
// message), both under code "mrpack_archive".
core::Result<void> check_pack_download_url(std::string_view url);

// Checks the file at `path` and returns its summary, or the first problem found. Nothing is
// written. Blocking: the whole file is read once for its SHA-256.
core::Result<MrpackInspection> inspect_mrpack_archive(const std::filesystem::path& path);

}  // namespace pellix::modpacks

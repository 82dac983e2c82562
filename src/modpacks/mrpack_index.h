#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

// The records of a Modrinth modpack: the pack index `modrinth.index.json` inside a `.mrpack`
// archive, and the part of a Modrinth version that names the archive.
namespace pellix::modpacks {

inline constexpr std::string_view kIndexEntryName = "modrinth.index.json";

// One file the pack downloads. `path` is relative to the instance folder with "/" separators;
// `hashes` maps an algorithm name ("sha512", "sha1", ...) to a hexadecimal digest; `env` maps a side
// ("client", "server") to "required", "optional" or "unsupported".
struct FileEntry {
    std::string path;
    std::map<std::string, std::string> hashes;
    std::vector<std::string> downloads;
    std::uint64_t file_size = 0;
    std::map<std::string, std::string> env;

    bool operator==(const FileEntry&) const = default;
};

struct Index {
    std::uint32_t format_version = 0;
    std::string game;
    std::string version_id;
    std::string name;
    std::vector<FileEntry> files;
    // Game version under "minecraft", at most one loader under "fabric-loader", "quilt-loader",
    // "forge" or "neoforge".
    std::map<std::string, std::string> dependencies;

    bool operator==(const Index&) const = default;
};

// Which reader: the installer takes a missing `dependencies` as empty, the archive inspection
// requires it. Everything else is the same.
enum class DependenciesRule { optional, required };

// Reads the index text. Keys are case-sensitive and unknown ones skipped; a key given twice in any
// object, a missing required member, a value of the wrong JSON type (null included), a negative or
// fractional number and any text after the closing brace refuse the whole index (code "metadata",
// the member named).
core::Result<Index> read_mrpack_index(std::string_view text, DependenciesRule dependencies);

// One file of a Modrinth version.
struct VersionFile {
    std::string url;
    std::string filename;
    bool primary = false;
    std::map<std::string, std::string> hashes;
    std::optional<std::uint64_t> size;  // null or missing: not given
};

// The part of a Modrinth version the installer reads.
struct ModrinthVersion {
    std::string project_id;
    std::vector<VersionFile> files;
};

// Reads a Modrinth API version answer with the same strictness as the index.
core::Result<ModrinthVersion> read_modrinth_version(std::string_view body);

// Among the files whose name ends with ".mrpack" (letter case significant) the last primary one,
// else the last one; null when there is none.
const VersionFile* select_mrpack_file(const std::vector<VersionFile>& files);

// True when the entry's `env` gives "unsupported" for the client: such a file is not installed.
bool is_client_unsupported(const FileEntry& entry);

// The entries a client installs, in index order.
std::vector<const FileEntry*> collect_client_files(const std::vector<FileEntry>& files);

// True for the extensions of the content files the pack metadata lists: exactly "jar" or "zip".
bool is_jar_or_zip(std::string_view file_name);

}  // namespace pellix::modpacks

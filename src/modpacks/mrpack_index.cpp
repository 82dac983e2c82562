/*
 * Turns the JSON of a pack index or a Modrinth version answer into plain records, and picks from
 * those records the archive to fetch and the files a client installs. Both readers parse strictly,
 * take the members they need in a fixed order and stop at the first failure. Only shape and type
 * are checked here; whether paths, hashes and versions make sense is left to
 * validate_mrpack_index.
 */
#include "modpacks/mrpack_index.h"

#include "core/json.h"

namespace pellix::modpacks {

namespace {

using core::JsonNode;
using core::Result;

// The node as a record; only a JSON object counts (never the positional array form).
Result<core::RecordReader> object_record(const JsonNode& node, std::string_view name) {
    if (!node.value().is_object()) return std::unexpected(node.type_error(name));
    return node.record(name);
}

struct FileEntryDecoder {
    Result<void> operator()(const JsonNode& node, FileEntry& out) const {
        auto record = PELLIX_TRY(object_record(node, "struct FileEntry"));
        PELLIX_TRY(record.require("path", out.path));
        PELLIX_TRY(record.require("hashes", out.hashes));
        // `env` may be missing and then stays empty, which is_client_unsupported takes as a file
        // to install.
        PELLIX_TRY(record.read("env", out.env));
        PELLIX_TRY(record.require("downloads", out.downloads));
        PELLIX_TRY(record.require("fileSize", out.file_size));
        return record.finish();
    }
};

struct VersionFileDecoder {
    Result<void> operator()(const JsonNode& node, VersionFile& out) const {
        auto record = PELLIX_TRY(object_record(node, "struct VersionFile"));
        PELLIX_TRY(record.require("url", out.url));
        PELLIX_TRY(record.require("filename", out.filename));
        PELLIX_TRY(record.read("primary", out.primary));
        PELLIX_TRY(record.require("hashes", out.hashes));
        PELLIX_TRY(record.read("size", out.size));
        return record.finish();
    }
};

}  // namespace

Result<Index> read_mrpack_index(std::string_view text, DependenciesRule dependencies) {
    // The records hold their own strings, so the result stays valid after `document` and the
    // caller's text are gone.
    const core::JsonDocument document = PELLIX_TRY(core::parse_json_strict(text));
    auto record = PELLIX_TRY(object_record(document.root(), "struct Index"));
    Index index;
    PELLIX_TRY(record.require("formatVersion", index.format_version));
    PELLIX_TRY(record.require("game", index.game));
    PELLIX_TRY(record.require("versionId", index.version_id));
    PELLIX_TRY(record.require("name", index.name));
    PELLIX_TRY(record.require("files", index.files, FileEntryDecoder{}));
    // The one difference between the two rules: a missing member is an error for the inspection
    // and leaves an empty map for the installer.
    if (dependencies == DependenciesRule::required) {
        PELLIX_TRY(record.require("dependencies", index.dependencies));
    } else {
        PELLIX_TRY(record.read("dependencies", index.dependencies));
    }
    PELLIX_TRY(record.finish());
    return index;
}

Result<ModrinthVersion> read_modrinth_version(std::string_view body) {
    const core::JsonDocument document = PELLIX_TRY(core::parse_json_strict(body));
    auto record = PELLIX_TRY(object_record(document.root(), "struct Version"));
    ModrinthVersion version;
    PELLIX_TRY(record.require("project_id", version.project_id));
    PELLIX_TRY(record.require("files", version.files, VersionFileDecoder{}));
    PELLIX_TRY(record.finish());
    return version;
}

// With a.mrpack, b.mrpack marked primary and c.mrpack, b is chosen; with none marked, c. The
// pointer leads into `files`, so that vector must outlive it unchanged.
const VersionFile* select_mrpack_file(const std::vector<VersionFile>& files) {
    const VersionFile* primary = nullptr;
    const VersionFile* last = nullptr;
    for (const VersionFile& file : files) {
        if (!file.filename.ends_with(".mrpack")) continue;
        last = &file;
        if (file.primary) primary = &file;
    }
    return primary != nullptr ? primary : last;
}

// Only the exact word "unsupported" excludes a file. An entry without a client value, or with an
// unknown one, counts as installable here.
bool is_client_unsupported(const FileEntry& entry) {
    const auto client = entry.env.find("client");
    return client != entry.env.end() && client->second == "unsupported";
}

// The pointers refer to the elements of `files`, so changing, moving or destroying that vector
// makes them unusable. Inspection therefore counts the files before it moves the index away.
std::vector<const FileEntry*> collect_client_files(const std::vector<FileEntry>& files) {
    std::vector<const FileEntry*> kept;
    kept.reserve(files.size());
    for (const FileEntry& entry : files)
        if (!is_client_unsupported(entry)) kept.push_back(&entry);
    return kept;
}

bool is_jar_or_zip(std::string_view file_name) {
    // A dot in first place starts a hidden name and not an extension, so ".jar" gives false. Only
    // the last dot counts: "a.jar.disabled" gives false, and so does "a.JAR", since letter case
    // matters.
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = file_name.substr(dot + 1);
    return extension == "jar" || extension == "zip";
}

}  // namespace pellix::modpacks

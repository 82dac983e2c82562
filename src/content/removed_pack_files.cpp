/*
 * Loads and rewrites a small JSON record through field tables that tie struct members to JSON
 * keys. The reader turns every failure into an empty list, so its caller can't tell a damaged
 * record from a missing one. The updater merges in memory, writes the result to a work path, and
 * leaves the swap of old for new to the caller's change.
 */
#include "content/removed_pack_files.h"

#include <algorithm>
#include <utility>

#include "core/files.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/record_fields.h"
#include "platform/fs.h"

namespace pellix::content {

namespace {

// The file's shape: {"files": [{"path": ..., "mod_ids": [...]}, ...]}.
struct RemovedPackFiles {
    std::vector<RemovedPackFile> files;
};

}  // namespace

}  // namespace pellix::content

namespace pellix::core {

// An explicit specialization must sit in a namespace enclosing its template, hence the switch to
// pellix::core and back.
template <>
struct RecordFields<content::RemovedPackFile> {
    static constexpr std::string_view name = "struct RemovedPackFile";
    static constexpr auto fields = std::tuple{
        field("path", &content::RemovedPackFile::path, Missing::refused),
        field("mod_ids", &content::RemovedPackFile::mod_ids),
    };
};

template <>
struct RecordFields<content::RemovedPackFiles> {
    static constexpr std::string_view name = "struct RemovedPackFiles";
    static constexpr auto fields = std::tuple{
        field("files", &content::RemovedPackFiles::files),
    };
};

}  // namespace pellix::core

namespace pellix::content {

std::vector<RemovedPackFile> read_removed_pack_files(const std::filesystem::path& instance_folder) {
    const auto path = core::validate_relative_path(instance_folder, kRemovedPackFilesFile);
    if (!path || platform::entry_kind(*path) != platform::EntryKind::regular) return {};
    const auto bytes = core::read_json_limited(*path);
    if (!bytes) return {};
    const auto document = core::parse_json_strict(*bytes);
    if (!document) return {};
    RemovedPackFiles record;
    if (!core::read_record(document->root(), record, core::DecodeThroughTables<>{})) return {};
    // A member isn't moved implicitly on return; without std::move the list would be copied.
    return std::move(record.files);
}

core::Result<void> update_removed_pack_files(ContentChange& change,
                                             const std::filesystem::path& instance_folder,
                                             const std::vector<RemovedPackFile>& stored,
                                             std::span<const RemovedPackFile> added, const State& next) {
    std::vector<RemovedPackFile> files;
    // Stored [a, b] with added [b, c] gives [a, b, c], with b taken from `added`.
    for (const RemovedPackFile& file : stored)
        if (std::ranges::none_of(added,
                                 [&](const RemovedPackFile& newer) { return newer.path == file.path; }))
            files.push_back(file);
    files.insert(files.end(), added.begin(), added.end());
    // Added entries are filtered too, so `next` must already hold its final suppressed paths.
    std::erase_if(files, [&](const RemovedPackFile& file) {
        return std::ranges::find(next.suppressed_pack_paths, file.path) == next.suppressed_pack_paths.end();
    });
    // The comparison is order-sensitive: stored [a, b] with an identical a added becomes [b, a]
    // and is rewritten.
    if (files == stored) return {};
    // Comes before the empty check, so a record that loses its last entry still leaves.
    PELLIX_TRY(change.leave(kRemovedPackFilesFile));
    if (files.empty()) return {};
    std::string prepared = change.work_path("removed-pack-files");
    PELLIX_TRY(core::write_json_pretty(
        instance_folder / prepared, core::fields_to_json<nlohmann::ordered_json>(RemovedPackFiles{files})));
    change.move(std::move(prepared), std::string(kRemovedPackFilesFile));
    return {};
}

}  // namespace pellix::content

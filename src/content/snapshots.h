#pragma once

// Restore points of an instance's content: saving one before a change, restoring the newest, and
// keeping only as many as the settings allow.

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/settings.h"
#include "core/wall_clock.h"

namespace pellix::content {

// The pack metadata files a restore point with a pack may bring back, at the top of the instance.
inline constexpr std::array<std::string_view, 8> kPackMetadataFiles = {
    "modrinth.index.json", "pellix-instance.json",    "provider-files.json",      "runtime.json",
    "loader.json",         "pack-content-files.json", "curseforge-manifest.json", "curseforge-files.json",
};

// Keeps the file of every item that is not missing in the blob store (unless its blob is there),
// checking each copy against the item's hash ("checksum" / "Content changed while saving snapshot"
// when it differs or the file is gone), and answers a restore point of the state (new id, the
// clock's time, `action`, those items, the suppressed pack paths, no pack). Writes no state; a
// content change puts the restore point into the state it commits.
core::Result<Snapshot> make_content_snapshot(const std::filesystem::path& instance_folder, const State& state,
                                             std::string_view action,
                                             const core::WallClock& clock = core::system_wall_clock());

// Keeps each of the instance's pack metadata files (kPackMetadataFiles) that is a regular file in
// the blob store and names it in `pack.metadata` by the SHA-512 of its stored copy; one that is
// absent, a folder or a link is named with none. A stored copy of other bytes is "checksum" "Pack
// metadata backup verification failed". For the restore point of a pack update.
core::Result<void> store_pack_metadata(const std::filesystem::path& instance_folder, PackSnapshot& pack);

// Drops the oldest restore points beyond `backup_retention`, or all of them when
// `backup_before_changes` is off. Touches no file.
void prune_snapshot_list(State& state, const core::Settings& settings);

// The hashes of every stored file some restore point of the state refers to.
std::set<std::string, std::less<>> referenced_blobs(const State& state);

// Restores the newest restore point of the instance: its tracked files from the blob store, and
// with a pack its metadata files and the instance's pack version; the files that the pack added
// since are taken away. The restore point itself is used up. Nothing changes unless every check
// passes first: "content_snapshot" "No content snapshot available" or "Snapshot file is
// unavailable; current files were not changed", "content_conflict" "A tracked file changed outside
// Pellix; rescan first" or "Rollback destination contains an unknown file", "checksum" for a stored
// file that no longer has its hash. The files then change as one content change (change.h), which
// answers "content_recovery" when its own undo fails. The restore is recorded in the history and the
// feed as "rollback". Returns the restored state, as written to content.json. The caller holds the
// instance's busy mark.
core::Result<State> rollback_content_snapshot(core::Backend& backend, std::string_view instance_id);

// The user's rollback: takes the instance's busy mark, restores the newest restore point and
// releases the mark. Blocking.
core::Result<State> content_rollback_task(const std::shared_ptr<core::Backend>& backend,
                                          std::string_view instance_id);

}  // namespace pellix::content

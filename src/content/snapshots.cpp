#include "content/snapshots.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "content/blobs.h"
#include "content/change.h"
#include "content/history.h"
#include "core/ascii.h"
#include "core/busy.h"
#include "core/hash.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "core/uuid.h"
#include "platform/fs.h"

namespace pellix::content {

namespace fs = std::filesystem;
using platform::entry_kind;

namespace {

core::BackendError snapshot_error(std::string_view message) {
    return core::BackendError(core::codes::kContentSnapshot, message);
}

core::BackendError unavailable_error() {
    return snapshot_error("Snapshot file is unavailable; current files were not changed");
}

core::BackendError unsafe_snapshot_path() {
    return core::BackendError(core::codes::kUnsafePath, "Unsafe content path");
}

core::BackendError conflict_error(std::string_view message) {
    return core::BackendError(core::codes::kContentConflict, message);
}

// The item's file, relative and joined, once its path is one a tracked file may have.
core::Result<std::pair<std::string, fs::path>> item_location(const fs::path& folder, const Item& item) {
    if (!is_content_file_path(item.path)) return std::unexpected(unsafe_snapshot_path());
    std::string relative = item_file_path(item);
    fs::path path = PELLIX_TRY(core::validate_relative_path(folder, relative));
    return std::pair{std::move(relative), std::move(path)};
}

// Paths a pack's additions may never name: the worlds, the user's pictures and logs, and the
// launcher's own records.
bool is_reserved_addition(std::string_view path) {
    const std::string first = core::ascii_lower(path.substr(0, path.find('/')));
    for (std::string_view reserved :
         {"saves", "screenshots", "logs", ".pellix-content", "content.json", "instance.json", "process.json"})
        if (first == reserved) return true;
    return std::ranges::find(kPackMetadataFiles, first) != kPackMetadataFiles.end();
}

bool is_pack_metadata_file(std::string_view name) {
    return std::ranges::find(kPackMetadataFiles, name) != kPackMetadataFiles.end();
}

// The items a restore changes: those that come back or change, then those that go.
std::vector<Item> restored_items(const std::vector<Item>& before, const std::vector<Item>& after) {
    std::vector<Item> changed;
    const auto same = [](const Item& a, const Item& b) {
        return a.id == b.id && a.hash == b.hash && a.enabled == b.enabled && a.path == b.path && !a.missing;
    };
    for (const Item& item : after)
        if (std::ranges::none_of(before, [&](const Item& old) { return same(old, item); }))
            changed.push_back(item);
    for (const Item& item : before)
        if (std::ranges::none_of(after, [&](const Item& kept) { return kept.id == item.id; }))
            changed.push_back(item);
    return changed;
}

}  // namespace

core::Result<Snapshot> make_content_snapshot(const fs::path& instance_folder, const State& state,
                                             std::string_view action, const core::WallClock& clock) {
    Snapshot snapshot;
    snapshot.id = core::new_uuid_v4();
    snapshot.timestamp = core::unix_time_or_zero(clock);
    snapshot.action = std::string(action);
    for (const Item& item : state.items) {
        if (item.missing) continue;
        const auto [relative, path] = PELLIX_TRY(item_location(instance_folder, item));
        const auto changed =
            core::BackendError(core::codes::kChecksum, "Content changed while saving snapshot");
        if (entry_kind(path) != platform::EntryKind::regular) return std::unexpected(changed);
        if (!PELLIX_TRY(store_blob(instance_folder, path, item.hash))) return std::unexpected(changed);
        snapshot.items.push_back(item);
    }
    snapshot.suppressed_pack_paths = state.suppressed_pack_paths;
    return snapshot;
}

core::Result<void> store_pack_metadata(const fs::path& instance_folder, PackSnapshot& pack) {
    for (const std::string_view name : kPackMetadataFiles) {
        const fs::path file = PELLIX_TRY(core::validate_relative_path(instance_folder, name));
        if (entry_kind(file) != platform::EntryKind::regular) {
            pack.metadata[std::string(name)] = std::nullopt;
            continue;
        }
        const std::string hash = PELLIX_TRY(core::hash_file_safe(file, "sha512"));
        if (!PELLIX_TRY(store_blob(instance_folder, file, hash)))
            return std::unexpected(
                core::BackendError(core::codes::kChecksum, "Pack metadata backup verification failed"));
        pack.metadata[std::string(name)] = hash;
    }
    return {};
}

void prune_snapshot_list(State& state, const core::Settings& settings) {
    const std::size_t keep = settings.backup_before_changes
                                 ? static_cast<std::size_t>(std::min<std::uint64_t>(settings.backup_retention,
                                                                                    state.snapshots.size()))
                                 : 0;
    state.snapshots.erase(state.snapshots.begin(), state.snapshots.end() - static_cast<std::ptrdiff_t>(keep));
}

std::set<std::string, std::less<>> referenced_blobs(const State& state) {
    std::set<std::string, std::less<>> hashes;
    for (const Snapshot& snapshot : state.snapshots) {
        for (const Item& item : snapshot.items)
            hashes.insert(item.hash);
        if (!snapshot.pack) continue;
        for (const auto& [name, hash] : snapshot.pack->metadata)
            if (hash) hashes.insert(*hash);
        for (const auto& [path, hash] : snapshot.pack->additions)
            hashes.insert(hash);
    }
    return hashes;
}

namespace {

// A file of the restore point that goes back in place, and the work path its checked copy is
// prepared at.
struct Placement {
    const Item* item;
    std::string relative;
    std::string prepared;
};

// What a rollback does to the tracked files: where they are now, which of them already have their
// place and their bytes in the restore point, and which files the restore point puts back.
struct RollbackPlan {
    std::map<std::string, const Item*> current;
    std::set<std::string> kept;
    std::vector<Placement> placements;
};

// A file that has its place and its bytes in the restore point stays where it is; every other one
// is moved aside. Fails when the restore point lacks a stored file or names an unsafe path.
core::Result<RollbackPlan> plan_rollback(const fs::path& folder, const State& state,
                                         const Snapshot& snapshot) {
    RollbackPlan plan;
    for (const Item& item : state.items) {
        if (item.missing) continue;
        const auto [relative, path] = PELLIX_TRY(item_location(folder, item));
        plan.current.emplace(relative, &item);
    }
    for (const Item& item : snapshot.items) {
        if (item.missing) continue;
        const auto [relative, path] = PELLIX_TRY(item_location(folder, item));
        const auto here = plan.current.find(relative);
        if (here != plan.current.end() && here->second->hash == item.hash) {
            plan.kept.insert(relative);
            continue;
        }
        if (!has_blob(folder, item.hash)) return std::unexpected(unavailable_error());
        plan.placements.push_back(Placement{&item, relative, {}});
    }
    if (snapshot.pack) {
        for (const auto& [name, hash] : snapshot.pack->metadata) {
            if (!is_pack_metadata_file(name)) return std::unexpected(unsafe_snapshot_path());
            if (hash && !has_blob(folder, *hash)) return std::unexpected(unavailable_error());
        }
        for (const auto& [path, hash] : snapshot.pack->additions)
            if (is_reserved_addition(path) || !core::is_safe_relative_text(path))
                return std::unexpected(unsafe_snapshot_path());
    }
    return plan;
}

// The tracked files to move aside. Each must still be the one content.json describes, and a file
// put back may only take the place of one of those: anything else would be lost to the restore
// without a stored copy.
core::Result<std::vector<std::string>> check_live_files(const fs::path& folder, const RollbackPlan& plan) {
    std::vector<std::string> aside;
    for (const auto& [relative, item] : plan.current) {
        if (plan.kept.contains(relative)) continue;
        const fs::path path = folder / relative;
        const auto changed = conflict_error("A tracked file changed outside Pellix; rescan first");
        if (entry_kind(path) != platform::EntryKind::regular) return std::unexpected(changed);
        if (PELLIX_TRY(core::hash_file_safe(path, "sha512")) != item->hash) return std::unexpected(changed);
        aside.push_back(relative);
    }
    for (const Placement& placement : plan.placements) {
        if (entry_kind(folder / placement.relative) == platform::EntryKind::absent) continue;
        if (!plan.current.contains(placement.relative) || plan.kept.contains(placement.relative))
            return std::unexpected(conflict_error("Rollback destination contains an unknown file"));
    }
    return aside;
}

// Copies every stored file the rollback puts back into the change's work folder and checks it,
// before the first live file moves. Answers the pack metadata files as (name, prepared path).
core::Result<std::vector<std::pair<std::string, std::string>>> prepare_stored_files(
    ContentChange& change, const fs::path& folder, const Snapshot& snapshot,
    std::vector<Placement>& placements) {
    const auto damaged = core::BackendError(core::codes::kChecksum,
                                            "Snapshot file is damaged; current files were not changed");
    for (Placement& placement : placements) {
        placement.prepared = change.work_path("restore");
        const fs::path blob = folder / blob_relative_path(placement.item->hash);
        if (!PELLIX_TRY(copy_file_verified(blob, folder / placement.prepared, placement.item->hash)))
            return std::unexpected(damaged);
    }
    std::vector<std::pair<std::string, std::string>> metadata_prepared;
    if (snapshot.pack) {
        for (const auto& [name, hash] : snapshot.pack->metadata) {
            if (!hash) continue;
            std::string prepared = change.work_path("metadata");
            const fs::path blob = folder / blob_relative_path(*hash);
            if (!PELLIX_TRY(copy_file_verified(blob, folder / prepared, *hash)))
                return std::unexpected(damaged);
            metadata_prepared.emplace_back(name, std::move(prepared));
        }
    }
    return metadata_prepared;
}

// The renames of the change: what leaves first, then what comes back.
core::Result<void> add_rollback_renames(ContentChange& change, const Snapshot& snapshot,
                                        const std::vector<std::string>& aside,
                                        std::vector<std::pair<std::string, std::string>>& metadata_prepared,
                                        const std::vector<Placement>& placements) {
    for (const std::string& relative : aside)
        PELLIX_TRY(change.leave(relative));
    if (snapshot.pack) {
        for (const auto& [name, hash] : snapshot.pack->metadata)
            PELLIX_TRY(change.leave(name));
        for (const auto& [relative, hash] : snapshot.pack->additions)
            PELLIX_TRY(change.leave(relative));
        for (auto& [name, prepared] : metadata_prepared)
            change.move(std::move(prepared), name);
        change.set_instance_version(InstancePackVersion{.version_id = snapshot.pack->version_id,
                                                        .version_name = snapshot.pack->version_name,
                                                        .loader_version = snapshot.pack->loader_version,
                                                        .settles_update = false});
    }
    for (const Placement& placement : placements)
        change.move(placement.prepared, placement.relative);
    return {};
}

// The state after the rollback: the restore point's items and held-back pack paths, the restore
// point itself gone.
State restored_state(const State& state, const Snapshot& snapshot) {
    State restored = state;
    restored.items.clear();
    for (const Item& item : snapshot.items)
        if (!item.missing) restored.items.push_back(item);
    restored.suppressed_pack_paths = snapshot.suppressed_pack_paths;
    restored.snapshots.pop_back();
    return restored;
}

}  // namespace

core::Result<State> rollback_content_snapshot(core::Backend& backend, std::string_view instance_id) {
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance_id));
    ContentChange change = PELLIX_TRY(ContentChange::begin(backend, instance_id, folder));
    const State state = PELLIX_TRY(read_content_state(folder));
    if (state.snapshots.empty()) return std::unexpected(snapshot_error("No content snapshot available"));
    const Snapshot& snapshot = state.snapshots.back();

    RollbackPlan plan = PELLIX_TRY(plan_rollback(folder, state, snapshot));
    const std::vector<std::string> aside = PELLIX_TRY(check_live_files(folder, plan));
    auto metadata_prepared = PELLIX_TRY(prepare_stored_files(change, folder, snapshot, plan.placements));
    PELLIX_TRY(add_rollback_renames(change, snapshot, aside, metadata_prepared, plan.placements));

    State restored = restored_state(state, snapshot);
    const std::vector<Item> changed = restored_items(state.items, restored.items);
    return change.commit(state, std::move(restored), "rollback", changed);
}

core::Result<State> content_rollback_task(const std::shared_ptr<core::Backend>& backend,
                                          std::string_view instance_id) {
    core::InstanceBusyGuard mark = PELLIX_TRY(core::mark_instance_busy(backend, instance_id));
    return rollback_content_snapshot(*backend, instance_id);
}

}  // namespace pellix::content

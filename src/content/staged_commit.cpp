#include "content/staged_commit.h"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "content/blobs.h"
#include "content/change.h"
#include "content/history.h"
#include "content/snapshots.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "platform/fs.h"

namespace pellix::content {

namespace fs = std::filesystem;
using core::BackendError;
using core::parent_of;
using platform::entry_kind;

namespace {

using IdSet = std::set<std::string, std::less<>>;

bool is_active(const Item& item) {
    return item.enabled && !item.missing;
}

BackendError conflict(std::string message) {
    return BackendError(core::codes::kContentConflict, std::move(message));
}

void add_path(std::vector<std::string>& paths, const std::string& path) {
    if (std::ranges::find(paths, path) == paths.end()) paths.push_back(path);
}

// The installed item a staged one takes the place of: the same path, or another file of the same
// provider project and kind in the same folder.
bool replaces(const Item& staged, const Item& installed) {
    if (installed.path == staged.path) return true;
    return staged.project && installed.provider == staged.provider && installed.project == staged.project &&
           installed.kind == staged.kind && parent_of(installed.path) == parent_of(staged.path);
}

// Whether `staged` may take the place of the different file `previous`: only within one provider,
// and a file the user added by hand only by a newer file of the project it is known to belong to.
bool may_replace(const Item& previous, const Item& staged) {
    if (previous.provider != staged.provider) return false;
    if (previous.source == "pack") return true;
    if (previous.source == "local") return previous.project && staged.project == previous.project;
    return previous.project == staged.project;
}

// The staged file's path relative to the instance folder; staging folders live inside it, so the
// files move in by rename.
core::Result<std::string> staged_relative(const fs::path& folder, const fs::path& staged) {
    const fs::path relative = staged.lexically_normal().lexically_relative(folder.lexically_normal());
    const std::string text = relative.generic_string();
    if (relative.empty() || relative.is_absolute() || text.starts_with("..") ||
        !text.starts_with(".pellix-content/"))
        return std::unexpected(
            BackendError(core::codes::kUnsafePath, "Staged content must lie inside the instance folder"));
    return text;
}

// The history names: an item that updates an installed version of its project is named
// "<name>: <old> → <new>".
std::vector<Item> history_items(const std::vector<Item>& added, const std::vector<Item>& before) {
    std::vector<Item> named = added;
    for (Item& item : named) {
        if (!item.project) continue;
        const auto old = std::ranges::find_if(before, [&](const Item& other) {
            return other.project == item.project && other.version != item.version;
        });
        if (old != before.end())
            item.name = fmt::format("{}: {} \u2192 {}", item.name, old->version, item.version);
    }
    return named;
}

bool is_content_update(const std::vector<Item>& added, const std::vector<Item>& before) {
    return std::ranges::any_of(added, [&](const Item& item) {
        return item.project && std::ranges::any_of(before, [&](const Item& other) {
                   return other.project == item.project && other.version != item.version;
               });
    });
}

void log_after_commit(std::string_view instance_id, std::string_view step, const BackendError& error) {
    fmt::print(stderr, "[content][{}] the change landed; {} failed: {}\n", instance_id, step, error.message);
}

}  // namespace

core::Result<void> check_mod_id_duplicates(const State& state, std::span<const StagedContentFile> staged,
                                           std::span<const std::string> dropped_ids, bool pack_update) {
    if (state.items.empty()) return {};
    for (const StagedContentFile& file : staged) {
        const Item& item = file.item;
        if (item.kind != core::ContentKind::mod) continue;
        for (const Item& current : state.items) {
            if (!is_active(current) || std::ranges::find(dropped_ids, current.id) != dropped_ids.end() ||
                (!pack_update && current.provider == item.provider))
                continue;
            const auto shared = std::ranges::find_if(current.mod_ids, [&](const std::string& id) {
                return std::ranges::find(item.mod_ids, id) != item.mod_ids.end();
            });
            if (shared == current.mod_ids.end()) continue;
            content::CompatibilityIssue issue =
                content::new_compatibility_issue("duplicate", item.name, "", current.version);
            issue.dependency = *shared;
            issue.other = current.name;
            return std::unexpected(content::compatibility_error(core::codes::kContentDuplicate, issue));
        }
    }
    return {};
}

core::Result<void> check_destination_free(const fs::path& folder, const Item& staged, const Item* previous) {
    const fs::path destination =
        PELLIX_TRY(core::validate_relative_path(folder, content::item_file_path(staged)));
    if (entry_kind(destination) != platform::EntryKind::absent &&
        (!previous || content::item_file_path(*previous) != content::item_file_path(staged)))
        return std::unexpected(
            conflict(fmt::format("{}: a different file already occupies {}", staged.name, staged.path)));
    return {};
}

namespace {

// Where the staged files land: the items that remain, with each replaced one taken out and every
// staged one put in, the staged items themselves, and the items of the state that leave (the
// dropped and the replaced ones, in state order).
struct Placement {
    std::vector<Item> resulting;
    std::vector<Item> added;
    std::vector<Item> left;
};

// The item of `state` that `staged` takes the place of, none when it is new. A pack update pairs a
// new pack file with the old one it follows by giving it that item's id; otherwise the same path or
// project decides, among the items that remain and then among the dropped ones.
const Item* previous_item(const State& state, const std::vector<Item>& resulting, const Item& staged,
                          const IdSet& dropped, const IdSet& taken) {
    if (dropped.contains(staged.id) && !taken.contains(staged.id)) {
        const auto paired = std::ranges::find(state.items, staged.id, &Item::id);
        if (paired != state.items.end()) return &*paired;
    }
    if (auto found = std::ranges::find_if(resulting, [&](const Item& r) { return replaces(staged, r); });
        found != resulting.end())
        return &*found;
    if (dropped.empty()) return nullptr;
    const auto old = std::ranges::find_if(
        state.items, [&](const Item& r) { return dropped.contains(r.id) && replaces(staged, r); });
    return old != state.items.end() ? &*old : nullptr;
}

// Finds for each staged file the item it replaces and refuses a file in the way, a replacement of
// someone else's file and two items for one destination. In a pack update the destination is the
// file's place, so that a player's own file stays beside the disabled pack file of the same path,
// as the player had them. Writes nothing.
core::Result<Placement> place_staged(const fs::path& folder, const State& state,
                                     std::span<const StagedContentFile> staged, const IdSet& dropped,
                                     bool pack_mode) {
    Placement placement;
    std::vector<Item>& resulting = placement.resulting;
    for (const Item& item : state.items)
        if (!dropped.contains(item.id)) resulting.push_back(item);
    IdSet leaving = dropped;
    IdSet taken;
    for (const StagedContentFile& file : staged) {
        const Item& item = file.item;
        if (!is_content_file_path(item.path))
            return std::unexpected(BackendError(core::codes::kUnsafePath, "Unsafe content path"));
        const Item* previous = previous_item(state, resulting, item, dropped, taken);
        PELLIX_TRY(check_destination_free(folder, item, previous));
        if (previous) {
            // A dropped item leaves whatever takes its place.
            if (!dropped.contains(previous->id) && previous->hash != item.hash &&
                !may_replace(*previous, item))
                return std::unexpected(conflict(
                    fmt::format("{} would replace the local file for {} ({}); remove it explicitly first",
                                item.name, previous->name, previous->path)));
            const std::string replaced = previous->id;
            taken.insert(replaced);
            leaving.insert(replaced);
            std::erase_if(resulting, [&](const Item& r) { return r.id == replaced; });
        }
        const auto same_destination = [&](const Item& r) {
            return pack_mode ? item_file_path(r) == item_file_path(item) : r.path == item.path;
        };
        if (std::ranges::any_of(resulting, same_destination))
            return std::unexpected(conflict("Duplicate destination"));
        resulting.push_back(item);
        placement.added.push_back(item);
    }
    for (const Item& item : state.items)
        if (leaving.contains(item.id)) placement.left.push_back(item);
    return placement;
}

// The restore point of the content as it is before the change; a pack update's carries the pack
// and its metadata files.
core::Result<void> keep_restore_point(core::Backend& backend, const fs::path& folder, State& state,
                                      const core::Settings& settings, PackSnapshot* pack) {
    if (!settings.backup_before_changes && !pack) return {};
    if (pack) PELLIX_TRY(store_pack_metadata(folder, *pack));
    PELLIX_TRY(save_content_snapshot(folder, state, pack ? "pack_update" : "install", backend.wall_clock));
    if (pack) {
        state.snapshots.back().pack = *pack;
        PELLIX_TRY(write_content_state(folder, state));
    }
    return {};
}

// Adds to `change` the moves of the files that leave (to its work folder) and of the staged files
// (to their places). Outside a pack update a pack file that leaves is remembered, so that pack
// verification does not bring it back.
core::Result<void> plan_moves(ContentChange& change, const fs::path& folder, State& state,
                              std::span<const Item> left, std::span<const StagedContentFile> staged,
                              bool pack_mode) {
    for (const Item& item : left) {
        const std::string relative = item_file_path(item);
        const fs::path target = PELLIX_TRY(core::validate_relative_path(folder, relative));
        // Only a regular file is taken away; a folder or a link in its place is never followed.
        if (entry_kind(target) == platform::EntryKind::regular)
            change.rename(relative, change.work_path("replaced"));
        if (!pack_mode && item.source == "pack") add_path(state.suppressed_pack_paths, item.path);
    }
    for (const StagedContentFile& file : staged)
        change.rename(PELLIX_TRY(staged_relative(folder, file.staged_path)), item_file_path(file.item));
    return {};
}

// A pack update's held-back paths follow its new version: a path it no longer ships (renamed or
// dropped, nothing would bring it back) or now ships enabled is released, and the path of every
// disabled pack file is held back.
void hold_back_pack_paths(State& state, std::span<const Item> added, std::span<const std::string> shipped) {
    std::erase_if(state.suppressed_pack_paths, [&](const std::string& path) {
        return std::ranges::find(shipped, path) == shipped.end() ||
               std::ranges::any_of(added,
                                   [&](const Item& item) { return item.enabled && item.path == path; });
    });
    for (const Item& item : state.items)
        if (!item.enabled && item.source == "pack") add_path(state.suppressed_pack_paths, item.path);
}

// The new content state: the resulting items, and outside a pack update the history entry and the
// pruned restore points (a pack update records its own once the rest of the pack is in).
void record_change(core::Backend& backend, State& state, Placement placement, const core::Settings& settings,
                   const PackCommit* pack) {
    // Everything tracked before the change, and what arrives: the history names updates from it.
    std::vector<Item> before = std::move(state.items);
    state.items = std::move(placement.resulting);
    if (pack) {
        hold_back_pack_paths(state, placement.added, pack->shipped_paths);
        return;
    }
    for (const Item& item : placement.added)
        if (std::ranges::none_of(before, [&](const Item& b) { return b.id == item.id; }))
            before.push_back(item);
    const std::string_view action = is_content_update(placement.added, before) ? "update" : "install";
    append_content_change(state, action, history_items(placement.added, before),
                          core::unix_time_or_zero(backend.wall_clock));
    prune_snapshot_list(state, settings);
}

// The rest of a pack update once its content has landed: the pack's own files, then the history
// entry and the pruned restore points. When the pack's files cannot land, the restore point just
// kept comes back; a failed restore is what is answered then.
core::Result<void> land_pack(core::Backend& backend, std::string_view instance_id, const fs::path& folder,
                             State& state, const PackCommit& pack, const core::Settings& settings) {
    if (auto landed = pack.land(state); !landed) {
        PELLIX_TRY(rollback_content_snapshot(backend, instance_id));
        return std::unexpected(std::move(landed).error());
    }
    append_content_change(state, "pack_update", {}, core::unix_time_or_zero(backend.wall_clock));
    prune_snapshot_list(state, settings);
    return write_content_state(folder, state);
}

// After the change has landed: none of this may turn it into a failure.
void tidy_after_commit(core::Backend& backend, std::string_view instance_id, const fs::path& folder,
                       const State& state, std::span<const Item> left) {
    remove_empty_disabled_folders(folder, left);
    if (auto pushed = push_content_activity(backend, instance_id, state.history.back()); !pushed)
        log_after_commit(instance_id, "the activity entry", pushed.error());
    if (auto pruned = delete_unreferenced_blobs(folder, referenced_blobs(state)); !pruned)
        log_after_commit(instance_id, "removing unused snapshot files", pruned.error());
}

}  // namespace

core::Result<State> commit_staged_content(core::Backend& backend, std::string_view instance_id, State state,
                                          std::vector<StagedContentFile> staged,
                                          std::optional<PackCommit> pack) {
    const std::span<const std::string> dropped_ids =
        pack ? std::span<const std::string>(pack->dropped_ids) : std::span<const std::string>();
    PELLIX_TRY(check_mod_id_duplicates(state, staged, dropped_ids, pack.has_value()));
    const IdSet dropped(dropped_ids.begin(), dropped_ids.end());
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance_id));
    Placement placement = PELLIX_TRY(place_staged(folder, state, staged, dropped, pack.has_value()));
    if (!pack) {
        PELLIX_TRY(
            check_content_compatibility(backend, instance_id, state.items, placement.resulting, staged));
        if (staged.empty()) return state;
    }

    const core::Settings settings = core::current_settings(backend);
    PELLIX_TRY(keep_restore_point(backend, folder, state, settings, pack ? &pack->snapshot : nullptr));

    ContentChange change = PELLIX_TRY(ContentChange::begin(backend, instance_id, folder));
    PELLIX_TRY(plan_moves(change, folder, state, placement.left, staged, pack.has_value()));
    const std::vector<Item> left = std::move(placement.left);
    record_change(backend, state, std::move(placement), settings, pack ? &*pack : nullptr);
    PELLIX_TRY(change.apply(state));
    if (pack) PELLIX_TRY(land_pack(backend, instance_id, folder, state, *pack, settings));

    tidy_after_commit(backend, instance_id, folder, state, left);
    return state;
}

}  // namespace pellix::content

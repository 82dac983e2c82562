#include "content/staged_commit.h"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "content/change.h"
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

// Adds to `change` the moves of the files that leave (to its work folder) and of the staged files
// (to their places). Outside a pack update a pack file that leaves is remembered, so that pack
// verification does not bring it back.
core::Result<void> plan_moves(ContentChange& change, const fs::path& folder, State& state,
                              std::span<const Item> left, std::span<const StagedContentFile> staged,
                              bool pack_mode) {
    for (const Item& item : left) {
        PELLIX_TRY(change.leave(item_file_path(item)));
        if (!pack_mode && item.source == "pack") add_path(state.suppressed_pack_paths, item.path);
    }
    for (const StagedContentFile& file : staged)
        change.move(PELLIX_TRY(staged_relative(folder, file.staged_path)), item_file_path(file.item));
    return {};
}

// A pack update's held-back paths follow its new version: a path it no longer ships (renamed or
// dropped, nothing would bring it back) or now ships enabled is released, and the path of every
// disabled pack file and of every file the player removed is held back.
void hold_back_pack_paths(State& state, std::span<const Item> added, const PackCommit& pack) {
    std::erase_if(state.suppressed_pack_paths, [&](const std::string& path) {
        return std::ranges::find(pack.shipped_paths, path) == pack.shipped_paths.end() ||
               std::ranges::any_of(added,
                                   [&](const Item& item) { return item.enabled && item.path == path; });
    });
    for (const Item& item : state.items)
        if (!item.enabled && item.source == "pack") add_path(state.suppressed_pack_paths, item.path);
    for (const std::string& path : pack.removed_paths)
        add_path(state.suppressed_pack_paths, path);
}

// What the change is recorded as: outside a pack update "update" when a staged file is a newer
// version of an installed project, naming it "<name>: <old> → <new>", else "install"; a pack update
// as a whole, naming no items.
struct Recorded {
    std::string_view action;
    std::vector<Item> named;
};

Recorded recorded_as(const State& state, const Placement& placement, bool pack_mode) {
    if (pack_mode) return {"pack_update", {}};
    // Everything tracked before the change, and what arrives: the history names updates from it.
    std::vector<Item> before = state.items;
    for (const Item& item : placement.added)
        if (std::ranges::none_of(before, [&](const Item& b) { return b.id == item.id; }))
            before.push_back(item);
    return {is_content_update(placement.added, before) ? "update" : "install",
            history_items(placement.added, before)};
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

    ContentChange change = PELLIX_TRY(ContentChange::begin(backend, instance_id, folder));
    State next = state;
    PELLIX_TRY(plan_moves(change, folder, next, placement.left, staged, pack.has_value()));
    next.items = std::move(placement.resulting);
    if (pack) {
        hold_back_pack_paths(next, placement.added, *pack);
        // The pack's own files and record land in the same change as its content files.
        PELLIX_TRY(pack->prepare(next, change));
        change.keep_restore_point("pack_update", std::move(pack->snapshot));
    } else {
        change.keep_restore_point("install");
    }
    const Recorded recorded = recorded_as(state, placement, pack.has_value());
    return change.commit(state, std::move(next), recorded.action, recorded.named);
}

}  // namespace pellix::content

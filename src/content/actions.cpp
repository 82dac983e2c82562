/*
 * Turns a list of item ids and an action word into one recorded change to an instance's files and
 * state. The first half checks a fresh scan and sorts it into `changed`, `moves` and `resulting`;
 * the second hands the moves or removals to a ContentChange and commits the new state. A refusal
 * in the first half comes before any change has begun. The busy mark is a local object, so it
 * lasts until the task returns and covers both halves.
 */
#include "content/actions.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "content/change.h"
#include "content/compatibility.h"
#include "content/inventory.h"
#include "content/removed_pack_files.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "platform/fs.h"

namespace pellix::content {

namespace fs = std::filesystem;

namespace {

enum class Action { enable, disable, remove };

std::optional<Action> parse_action(std::string_view text) {
    if (text == "enable") return Action::enable;
    if (text == "disable") return Action::disable;
    if (text == "remove") return Action::remove;
    return std::nullopt;
}

// Counts everything except a clear "not found" as present, so a target that cannot be examined
// blocks the move instead of being taken for free. Links are looked at themselves, so a dangling
// link also counts as present.
bool is_present(const fs::path& path) {
    const auto info = platform::path_info(path, platform::FollowLinks::no);
    return info || info.error().kind != platform::IoKind::not_found;
}

void add_path(std::vector<std::string>& paths, const std::string& path) {
    if (std::ranges::find(paths, path) == paths.end()) paths.push_back(path);
}

}  // namespace

core::Result<State> content_action_task(const std::shared_ptr<core::Backend>& backend,
                                        std::string_view instance_id, std::span<const std::string> ids,
                                        std::string_view action_text) {
    core::InstanceBusyGuard mark = PELLIX_TRY(core::mark_instance_busy(backend, instance_id));
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(*backend, instance_id));
    // An interrupted change is settled before the scan looks at the files.
    PELLIX_TRY(recover_content_change(*backend, instance_id, folder));
    State state = PELLIX_TRY(scan_content_inventory(*backend, instance_id));

    const std::set<std::string, std::less<>> wanted(ids.begin(), ids.end());
    // Counts matching items rather than ids, so the comparison below catches an unknown id and a
    // repeated one alike: ids {a, a} match one item while ids.size() is 2. An empty list passes
    // and ends at the `changed.empty()` return.
    const std::size_t selected =
        std::ranges::count_if(state.items, [&](const Item& item) { return wanted.contains(item.id); });
    if (selected != ids.size())
        return std::unexpected(
            core::BackendError(core::codes::kContentMissing, "Content selection changed; rescan"));
    const std::optional<Action> action = parse_action(action_text);
    if (!action)
        return std::unexpected(core::BackendError(core::codes::kContentAction, "Unsupported action"));

    // The items to change, in state order, and what they become.
    std::vector<Item> resulting;
    std::vector<Item> changed;
    std::vector<std::pair<std::string, std::string>> moves;  // enable and disable: from, to
    for (const Item& item : state.items) {
        if (!wanted.contains(item.id)) {
            resulting.push_back(item);
            continue;
        }
        if (item.missing && *action != Action::remove)
            return std::unexpected(
                core::BackendError(core::codes::kContentMissing, "Content file is missing"));
        if (*action == Action::remove) {
            changed.push_back(item);
            continue;
        }
        const bool enable = *action == Action::enable;
        if (item.enabled == enable) {
            resulting.push_back(item);
            continue;
        }
        Item next = item;
        next.enabled = enable;
        if (enable && !is_content_file_path(next.path))
            return std::unexpected(core::BackendError(core::codes::kUnsafePath, "Unsafe content path"));
        const fs::path target = PELLIX_TRY(core::validate_relative_path(folder, item_file_path(next)));
        if (is_present(target))
            return std::unexpected(
                core::BackendError(core::codes::kContentConflict, "Target already exists"));
        moves.emplace_back(item_file_path(item), item_file_path(next));
        // Keeps the item as it was before the action, while `resulting` gets the updated copy. The
        // commit receives these old items next to the old and new states.
        changed.push_back(item);
        resulting.push_back(std::move(next));
    }
    if (changed.empty()) return state;
    // Runs before ContentChange::begin, so an incompatible result is refused with no change open.
    // Disabling and removing skip this check.
    if (*action == Action::enable)
        PELLIX_TRY(check_content_compatibility(*backend, instance_id, state.items, resulting, {}));

    ContentChange change = PELLIX_TRY(ContentChange::begin(*backend, instance_id, folder));
    for (auto& [from, to] : moves)
        change.move(std::move(from), std::move(to));
    if (*action == Action::remove)
        for (const Item& item : changed)
            if (!item.missing) PELLIX_TRY(change.leave(item_file_path(item)));
    change.keep_restore_point(std::string(action_text));

    State next = state;
    next.items = std::move(resulting);
    // The list holds `item.path`, whichever action put it there. A pack item that is disabled and
    // later removed reaches add_path twice and is still listed once, so the single erase on
    // enabling clears it.
    for (const Item& item : changed) {
        if (item.source != "pack") continue;
        if (*action == Action::enable)
            std::erase(next.suppressed_pack_paths, item.path);
        else
            add_path(next.suppressed_pack_paths, item.path);
    }
    if (*action == Action::remove) {
        // A removed pack file is remembered by its mod ids too, so that the pack's next version
        // leaves it out under a new name as well.
        std::vector<RemovedPackFile> removed;
        for (const Item& item : changed)
            if (item.source == "pack") removed.push_back({item.path, item.mod_ids});
        PELLIX_TRY(update_removed_pack_files(change, folder, read_removed_pack_files(folder), removed, next));
    }
    return change.commit(state, std::move(next), action_text, changed);
}

}  // namespace pellix::content

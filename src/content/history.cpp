/*
 * Appends content changes to an instance's bounded history and turns a change into one line for
 * the activity feed. The first function builds the entry from the touched items and edits only the
 * state in memory; the second words a finished entry and pushes it. Neither calls the other, so a
 * caller that wants both makes both calls.
 */
#include "content/history.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "core/activity.h"

namespace pellix::content {

namespace {

// A feed entry names this many items at most; a bulk change says how many more there were.
constexpr std::size_t kNamesInFeed = 5;

// The feed's wording of an action word; an unknown word is shown as it is.
std::string action_title(std::string_view action) {
    if (action == "install") return "Installed";
    if (action == "update") return "Updated";
    if (action == "enable") return "Enabled";
    if (action == "disable") return "Disabled";
    if (action == "remove") return "Removed";
    if (action == "rollback") return "Rolled back";
    if (action == "pack_update") return "Updated the pack";
    return fmt::format("Content {}", action);
}

}  // namespace

void append_content_change(State& state, std::string_view action, std::span<const Item> items,
                           std::uint64_t timestamp) {
    Change change;
    change.timestamp = timestamp;
    change.action = std::string(action);
    // Names and ids are pushed in pairs, so the same index in both lists means the same item.
    for (const Item& item : items) {
        change.names.push_back(item.name);
        change.ids.push_back(item.id);
    }
    state.history.push_back(std::move(change));
    // New entries go to the back, so the surplus is cut from the front. The size test also keeps
    // the unsigned subtraction from wrapping.
    if (state.history.size() > kHistoryLimit)
        state.history.erase(
            state.history.begin(),
            state.history.begin() + static_cast<std::ptrdiff_t>(state.history.size() - kHistoryLimit));
}

core::Result<void> push_content_activity(core::Backend& backend, std::string_view instance_id,
                                         const Change& change) {
    std::string message = action_title(change.action);
    const std::size_t named = std::min(change.names.size(), kNamesInFeed);
    for (std::size_t i = 0; i < named; ++i)
        message += (i == 0 ? " " : ", ") + change.names[i];
    // Seven names give five in the loop, then " and 2 more".
    if (change.names.size() > named) message += fmt::format(" and {} more", change.names.size() - named);
    return core::push_activity(backend, fmt::format("content_{}", change.action), message,
                               std::string(instance_id));
}

}  // namespace pellix::content

#pragma once

// The content history of an instance (what changed, newest last) and the feed entries it adds.

#include <cstdint>
#include <span>
#include <string_view>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"

namespace pellix::content {

// Appends {timestamp, action, the items' names, their ids} to the state's history and drops the
// oldest entries beyond kHistoryLimit. Touches no file.
void append_content_change(State& state, std::string_view action, std::span<const Item> items,
                           std::uint64_t timestamp);

// Adds the feed entry of a history entry: kind "content_<action>", a message naming its items.
core::Result<void> push_content_activity(core::Backend& backend, std::string_view instance_id,
                                         const Change& change);

}  // namespace pellix::content

#pragma once

// The user's actions on tracked content: enabling, disabling and removing items.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"

namespace pellix::content {

// Applies `action` ("enable", "disable" or "remove") to the items `ids` of the instance and returns
// the new state. Blocking. Holds the instance's busy mark for its whole run and rescans the instance
// first; then, in this order:
// - every id must name an item of the fresh scan, once ("content_missing" "Content selection
//   changed; rescan");
// - the action must be one of the three ("content_action" "Unsupported action");
// - a missing file can only be removed ("content_missing" "Content file is missing");
// - items already in the requested state are skipped, and with nothing left the state is returned;
// - a destination that exists is refused ("content_conflict" "Target already exists");
// - enabling checks the result's compatibility (check_content_compatibility).
// Then it saves a restore point (when backups before changes are on), moves the files into or out
// of the disabled store or out of the instance as one content change (undone on failure), records
// the change in the history and the feed and prunes the restore points. A pack file that is disabled
// or removed is listed in `suppressed_pack_paths`, so pack verification does not bring it back;
// enabling it takes it off that list. Items that depend on a removed or disabled item are left as
// they are: the interface warns about them before it asks.
core::Result<State> content_action_task(const std::shared_ptr<core::Backend>& backend,
                                        std::string_view instance_id, std::span<const std::string> ids,
                                        std::string_view action);

}  // namespace pellix::content

#pragma once

// The one step through which staged content files enter an instance: applying a provider plan,
// importing local files and a pack update all end here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/compatibility.h"
#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"

namespace pellix::providers {

// Places `staged` (files inside the instance folder, in a staging folder of .pellix-content) into the
// instance whose current content is `state`, as rescanned by the caller. In this order:
// - a staged mod declaring a mod id of an enabled, present item of another provider is
//   "content_duplicate";
// - each staged file finds the item it replaces (same path, or the same provider, project, kind and
//   folder); a file in the way that is not that item, a replacement of someone else's file, or two
//   staged files for one destination are "content_conflict";
// - outside a pack update, the resulting content passes check_content_compatibility.
// With nothing to place, drop or attach, the state comes back as it was and nothing is written.
// Otherwise a restore point is kept (when backups before changes are on), and the replaced files
// leave and the staged files arrive as one journaled content change whose commit point is the new
// content.json, which already holds the history entry ("install" or "update") and the pruned restore
// points: a failure or a kill leaves the old content or the new, and an undo that itself fails is
// "content_recovery". What follows the commit (the feed entry, deleting the blobs no restore point
// needs) cannot undo a change that has landed; its failures are logged and the new state is returned.
// `pack` marks a pack update: the restore point carries it, `dropped_ids` are the old pack's items,
// and neither the compatibility check nor pruning runs. The caller holds the busy mark.
core::Result<content::State> commit_staged_content(core::Backend& backend, std::string_view instance_id,
                                                   content::State state,
                                                   std::vector<content::StagedContentFile> staged,
                                                   std::vector<std::string> dropped_ids,
                                                   std::optional<content::PackSnapshot> pack);

}  // namespace pellix::providers

#pragma once

// The one step through which staged content files enter an instance: applying a provider plan,
// importing local files and a pack update all end here.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/compatibility.h"
#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"

namespace pellix::content {

// The first refusal of commit_staged_content: a staged mod declaring a mod id of an enabled, present
// item that is not among `dropped_ids` is "content_duplicate", named by the first shared id. Outside
// a pack update only items of another provider are compared (within one provider a newer file takes
// the place of its project's older one); in a pack update every such item is, since the inventory
// knows the pack's files by no provider and a second copy of a mod stops the game from starting.
// The staging folder of content work, relative to the instance folder.
inline constexpr std::string_view kContentStagingFolder = ".pellix-content/staging";

core::Result<void> check_mod_id_duplicates(const content::State& state,
                                           std::span<const content::StagedContentFile> staged,
                                           std::span<const std::string> dropped_ids, bool pack_update);

// Whether the staged item's place in `folder` (its item_file_path, which must validate) is free for
// it: anything already there that is not the file of `previous`, the item it replaces (null: none),
// is "content_conflict" "<name>: a different file already occupies <path>".
core::Result<void> check_destination_free(const std::filesystem::path& folder, const content::Item& staged,
                                          const content::Item* previous);

// Places `staged` (files inside the instance folder, in a staging folder of .pellix-content) into the
// instance whose current content is `state`, as rescanned by the caller. In this order:
// - a staged mod declaring a mod id of an enabled, present item of another provider (in a pack
//   update, of any provider) is "content_duplicate";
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

}  // namespace pellix::content

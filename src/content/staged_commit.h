#pragma once

// The one step through which staged content files enter an instance: applying a provider plan,
// importing local files and updating a pack all end here.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/change.h"
#include "content/compatibility.h"
#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"

namespace pellix::content {

// The staging folder of content work, relative to the instance folder.
inline constexpr std::string_view kContentStagingFolder = ".pellix-content/staging";

// What a pack update hands the commit besides the new version's content files.
struct PackCommit {
    // The pack part of the restore point: the pack version the instance had and the files the new
    // version adds. The commit keeps the pack metadata files and fills in `metadata`.
    PackSnapshot snapshot;
    // The old pack's items; every one of them leaves. A staged file that carries the id of one of
    // them takes its place, whatever their paths: the update pairs a renamed mod with its old file
    // so, and a disabled one keeps its place in the disabled store.
    std::vector<std::string> dropped_ids;
    // Every content path the new version ships, including those where the player's own identical
    // file stays.
    std::vector<std::string> shipped_paths;
    // The paths the new version gives to files the player removed (under that path or, for a mod the
    // version renames, under its old one): they stay out and held back.
    std::vector<std::string> removed_paths;
    // The rest of the pack, put into the same change as its content files so that it lands with
    // them or not at all: its override and metadata files and the instance record's new version,
    // given the state the change commits.
    std::function<core::Result<void>(const State&, ContentChange&)> prepare;
};

// The first refusal of commit_staged_content: a staged mod declaring a mod id of an enabled, present
// item that is not among `dropped_ids` is "content_duplicate", named by the first shared id. Outside
// a pack update only items of another provider are compared (within one provider a newer file takes
// the place of its project's older one); in a pack update every such item is, since the inventory
// knows the pack's files by no provider and a second copy of a mod stops the game from starting.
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
//   update, of any provider, the old pack's items aside) is "content_duplicate";
// - each staged file finds the item it replaces (same path, or the same provider, project, kind and
//   folder; in a pack update first the old pack item whose id it carries); a file in the way that is
//   not that item, a replacement of someone else's file, or two items for one destination (in a
//   pack update, for one place: the player's file may share its path with a disabled pack file)
//   are "content_conflict" (an old pack item leaves anyway, so no replacement rule guards it);
// - outside a pack update, the resulting content passes check_content_compatibility.
// Outside a pack update, with nothing to place the state comes back as it was and nothing is
// written. Otherwise the replaced files leave and the staged files arrive as one content change
// (ContentChange::commit), recorded as "install" or "update" with a restore point "install" when
// backups before changes are on. A pack update's held-back pack paths follow the new version (a path
// it no longer ships or ships enabled is released, the path of every disabled pack item is held
// back), `pack->prepare` adds the rest of the pack to the same change, and the change is recorded as
// "pack_update" naming no items, always with a restore point that carries `pack->snapshot`: a
// failure or a kill leaves the old version or the new one, whole. The caller holds the busy mark.
core::Result<content::State> commit_staged_content(core::Backend& backend, std::string_view instance_id,
                                                   content::State state,
                                                   std::vector<content::StagedContentFile> staged,
                                                   std::optional<PackCommit> pack);

}  // namespace pellix::content

#pragma once

#include <filesystem>
#include <string_view>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"

// Carrying a pack version that was installed into a staging folder over into the live instance
// without losing what the player did to it.
namespace pellix::modpacks {

// Updates the instance to the staged pack (the folder the pack's own installer, Modrinth's or
// CurseForge's, made for `version_id`) and answers its new content state. The game version, the project and
// the loader must stay.
//
// What the player did survives: a pack file they disabled stays disabled in its new version (and
// its path suppressed); a file of their own where the pack now puts one is kept when it is the same
// file and stops the update otherwise; their other files are not touched; override files (configs
// and the like) that exist in the instance are never overwritten, only new ones are added. The old
// pack's content files that the new version no longer ships are deleted, and a pack file they
// removed earlier comes back when the new version ships it. A new pack mod that declares a mod id of
// an enabled file the update keeps (a second copy of that mod, from the catalogue or added by hand)
// is "content_duplicate", and something in the way of a new pack file that is not the old pack file
// it replaces is "content_conflict"; both before anything changes. Worlds, screenshots, logs and
// Pellix's own files are refused. The content files change through commit_staged_content, after a
// restore point of the content and the pack metadata; when the override files, the pack metadata or
// the record cannot follow, that point is restored. The caller holds the instance's busy mark.
core::Result<content::State> apply_pack_update_to_instance(core::Backend& backend,
                                                           std::string_view instance_id,
                                                           const std::filesystem::path& staged,
                                                           std::string_view version_id);

}  // namespace pellix::modpacks

#pragma once

#include <memory>
#include <string_view>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/operation_context.h"
#include "net/download_engine.h"

// Updating an instance's pack to the version its update check proposes: the new version installed
// apart from the instance by its provider's own installer, then carried over into it.
namespace pellix::modpacks {

// Recomputes the update plan of the instance (check_pack_update; a cancel of the task ends the wait)
// and refuses one whose fingerprint is not `fingerprint` ("content_plan_changed" "Review the changed
// pack update plan"). Then the plan's version is installed into a staging folder
// "pack-update-<uuid>" in the data folder's temp by the pack's installer, whose stages the task
// reports as "content_pack", and carried over into the instance (apply_pack_update_to_instance,
// reported as "content_apply" and then "content_pack" "success"). Until the carry-over starts nothing
// in the instance changes, so a cancel or a failure before it leaves the instance as it was; the
// staging folder goes on every way out. Answers the new content state. The caller holds the
// instance's busy mark and the task of `context`.
core::Result<content::State> update_pack(const std::shared_ptr<core::Backend>& backend,
                                         const net::DownloadServices& downloads,
                                         const std::shared_ptr<core::OperationContext>& context,
                                         std::string_view instance_id, bool beta,
                                         std::string_view fingerprint);

}  // namespace pellix::modpacks

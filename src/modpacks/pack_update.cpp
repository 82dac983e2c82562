/*
 * Runs a pack update as a chain: recompute the plan, install its version into a staging folder,
 * then merge the staged result into the live instance. The plan's provider picks the installer,
 * and its version goes to both the installer and the merge. An error ends the chain at its step,
 * so the merge only sees a completed installation.
 */
#include "modpacks/pack_update.h"

#include <filesystem>
#include <string>
#include <utility>

#include "core/instance_registry.h"
#include "core/paths.h"
#include "core/tasks.h"
#include "core/uuid.h"
#include "modpacks/install_request.h"
#include "modpacks/pack_services.h"
#include "modpacks/pack_update_apply.h"
#include "modpacks/pack_update_check.h"
#include "modpacks/work_folders.h"
#include "net/cancellable.h"

namespace pellix::modpacks {

namespace {

namespace fs = std::filesystem;

// The pack's version `version` installed by its provider's installer below `staging`; answers the
// instance folder it made.
core::Result<fs::path> install_staged(const PackServices& pack, core::Backend& backend,
                                      const net::DownloadServices& downloads, const core::Instance& instance,
                                      const std::string& version,
                                      const std::shared_ptr<core::OperationContext>& context,
                                      const fs::path& staging) {
    const InstallerServices services = installer_services(backend, downloads);
    // An instance without a project id passes an empty string. Both `root` and `cache` lie below
    // `staging`, so removing that one folder clears them together.
    const InstallRequest request{.project_id = instance.project_id.value_or(""),
                                 .version_id = version,
                                 .name = instance.name,
                                 .root = staging / "instances",
                                 .cache = staging / "cache"};
    return pack.install(services, request, context);
}

}  // namespace

core::Result<content::State> update_pack(const std::shared_ptr<core::Backend>& backend,
                                         const net::DownloadServices& downloads,
                                         const std::shared_ptr<core::OperationContext>& context,
                                         std::string_view instance_id, bool beta,
                                         std::string_view fingerprint) {
    // The check may outlive an abandoned wait, so it owns what it reads.
    const PackUpdatePlan plan = PELLIX_TRY(
        net::run_cancellable(context->cancel_flag, downloads.runtime.workers,
                             [backend, endpoints = downloads.endpoints, id = std::string(instance_id),
                              beta](const core::CancelFlag& abandoned) {
                                 return check_pack_update(*backend, *endpoints, id, beta, abandoned);
                             }));
    // A mismatch returns before the staging folder exists, so there is nothing to clean up on this
    // path.
    if (plan.fingerprint != fingerprint)
        return std::unexpected(
            core::BackendError(core::codes::kContentPlanChanged, "Review the changed pack update plan"));
    const core::Instance instance = PELLIX_TRY(core::load_instance(*backend, instance_id));

    const fs::path staging = backend->data_dir / "temp" / ("pack-update-" + core::new_uuid_v4());
    PELLIX_TRY(core::open_dir_no_follow(staging, true));
    // The lambda confines the early returns of PELLIX_TRY: a failed step lands in `outcome`
    // instead of leaving update_pack, so the folder removal below still runs.
    auto outcome = [&]() -> core::Result<content::State> {
        const fs::path staged = PELLIX_TRY(install_staged(pack_services(plan.provider), *backend, downloads,
                                                          instance, plan.version, context, staging));
        // Last cancel check here before the instance changes; the merge is not given `context`.
        PELLIX_TRY(core::check_task_cancelled(*context));
        core::emit_progress(*context, "content_apply", "running", instance.name);
        // The merge compares `plan.version` with the staged metadata's version_id and refuses a
        // difference.
        content::State state =
            PELLIX_TRY(apply_pack_update_to_instance(*backend, instance_id, staged, plan.version));
        core::emit_progress(*context, "content_pack", "success", instance.name);
        return state;
    }();
    (void)remove_work_folder(staging);
    // The removal's result is discarded above, so a failed cleanup does not turn a finished update
    // into an error.
    return outcome;
}

}  // namespace pellix::modpacks

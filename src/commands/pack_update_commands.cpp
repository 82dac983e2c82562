/*
 * Connects the pack update commands to the modpacks code. The scan is passed straight through,
 * while the preview and the apply first mark the instance busy. The preview hands out the plan's
 * fingerprint, and the page sends it back with the apply, which passes it to update_pack together
 * with the same id and beta choice.
 */
#include "commands/pack_update_commands.h"

#include <utility>

#include "commands/tracked_operation.h"
#include "content/state.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "modpacks/pack_update.h"
#include "modpacks/pack_update_check.h"
#include "net/download_engine.h"

namespace pellix::commands {

namespace {

// Lends the endpoints the options point to, so that pointer must be set before a scan or a preview
// runs.
const net::Endpoints& endpoints(const CommandServices& services) {
    return *services.options.endpoints;
}

}  // namespace

core::Result<nlohmann::ordered_json> check_modpack_updates(CommandServices& services,
                                                           const CheckModpackUpdatesArgs& args) {
    return modpacks::check_modpack_updates(services.backend, endpoints(services), args.allowed_providers);
}

core::Result<nlohmann::ordered_json> pack_update_preview(CommandServices& services,
                                                         const PackUpdatePreviewArgs& args) {
    const std::string& id = args.id;
    const bool beta = args.beta;
    // Not read again: the value holds the instance's busy mark until this function returns, so the
    // plan is computed while the instance is marked. If the mark can't be had, the error is
    // returned before the check starts.
    auto busy = PELLIX_TRY(core::mark_instance_busy(services.backend, id));
    const modpacks::PackUpdatePlan plan =
        PELLIX_TRY(modpacks::check_pack_update(*services.backend, endpoints(services), id, beta));
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["version"] = plan.version;
    reply["name"] = plan.name;
    reply["user_files"] = plan.user_files;
    reply["fingerprint"] = plan.fingerprint;
    return reply;
}

core::Result<nlohmann::ordered_json> apply_pack_update(CommandServices& services,
                                                       const ApplyPackUpdateRequest& request) {
    // Taken before the instance record is read, so the name given to the task and the update
    // itself belong to one marked stretch.
    BusyMarks marks = PELLIX_TRY(mark_operation_busy(services.backend, std::nullopt, request.id));
    const core::Instance instance = PELLIX_TRY(core::load_instance(*services.backend, request.id));
    const auto context = PELLIX_TRY(
        start_instance_task(services, marks, request.id, "update", instance.name, request.task_id));
    const net::DownloadServices downloads = services.downloads();
    core::Result<content::State> outcome = modpacks::update_pack(
        services.backend, downloads, context, request.id, request.beta, request.fingerprint);
    // Closes the task with the update's outcome and may replace that outcome, so the code below
    // must look at the value returned here and not at what update_pack gave.
    outcome = finish_operation(*context, marks, std::move(outcome));
    // Sent on failure as well, and therefore before the error is returned: an update that fails
    // after its carry-over began may already have changed the instance's content.
    services.app()->emit("content-changed", nlohmann::json{{"id", request.id}}.dump());
    if (!outcome) return std::unexpected(std::move(outcome).error());
    return content::content_state_to_json(*outcome);
}

}  // namespace pellix::commands

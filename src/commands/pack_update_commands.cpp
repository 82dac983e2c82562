#include "commands/pack_update_commands.h"

#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "commands/tracked_operation.h"
#include "content/state.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "core/provider.h"
#include "core/tasks.h"
#include "core/uuid.h"
#include "modpacks/curseforge_installer.h"
#include "modpacks/install_request.h"
#include "modpacks/modrinth_installer.h"
#include "modpacks/pack_update_apply.h"
#include "modpacks/pack_update_check.h"
#include "modpacks/work_folders.h"
#include "net/cancellable.h"

namespace pellix::commands {

namespace fs = std::filesystem;

namespace {

const net::Endpoints& endpoints(const CommandServices& services) {
    return *services.options.endpoints;
}

// The new pack version installed by its provider's installer below `staging`, its stages reported
// on the task as "content_pack". Answers the instance folder it made.
core::Result<fs::path> install_staged_pack(CommandServices& services, const core::Instance& instance,
                                           const std::string& version,
                                           const std::shared_ptr<core::OperationContext>& context,
                                           const fs::path& staging) {
    const modpacks::InstallerServices installer{
        .backend = *services.backend,
        .downloads =
            net::DownloadServices{.runtime = services.runtime, .endpoints = services.options.endpoints},
        .modrinth_api = services.options.endpoints->modrinth_api};
    const modpacks::InstallRequest request{.project_id = instance.project_id.value_or(""),
                                           .version_id = version,
                                           .name = instance.name,
                                           .root = staging / "instances",
                                           .cache = staging / "cache"};
    if (core::parse_provider(instance.provider) == core::Provider::curseforge) {
        PELLIX_TRY(core::create_dir_safe(request.cache));
        const core::Instance staged =
            PELLIX_TRY(modpacks::install_curseforge_version(installer, request, context));
        return request.root / staged.id;
    }
    return modpacks::install_modrinth_pack(
        installer, request, context, [context](const modpacks::InstallProgress& snapshot) {
            core::emit_progress(*context, "content_pack", snapshot.status, snapshot.file);
        });
}

core::Result<content::State> update_in_staging(CommandServices& services,
                                               const ApplyPackUpdateRequest& request,
                                               const std::shared_ptr<core::OperationContext>& context) {
    const std::shared_ptr<core::Backend> backend = services.backend;
    const modpacks::PackUpdatePlan plan = PELLIX_TRY(net::run_cancellable(
        context->cancel_flag, services.runtime.workers,
        [backend, endpoints = services.options.endpoints, id = request.id,
         beta = request.beta](const core::CancelFlag& abandoned) {
            return modpacks::check_pack_update(*backend, *endpoints, id, beta, abandoned);
        }));
    if (plan.fingerprint != request.fingerprint)
        return std::unexpected(
            core::BackendError(core::codes::kContentPlanChanged, "Review the changed pack update plan"));
    const core::Instance instance = PELLIX_TRY(core::load_instance(*backend, request.id));

    const fs::path staging = backend->data_dir / "temp" / ("pack-update-" + core::new_uuid_v4());
    PELLIX_TRY(core::open_dir_no_follow(staging, true));
    auto outcome = [&]() -> core::Result<content::State> {
        const fs::path staged =
            PELLIX_TRY(install_staged_pack(services, instance, plan.version, context, staging));
        PELLIX_TRY(core::check_task_cancelled(*context));
        core::emit_progress(*context, "content_apply", "running", instance.name);
        content::State state =
            PELLIX_TRY(modpacks::apply_pack_update_to_instance(*backend, request.id, staged, plan.version));
        core::emit_progress(*context, "content_pack", "success", instance.name);
        return state;
    }();
    (void)modpacks::remove_work_folder(staging);
    return outcome;
}

}  // namespace

core::Result<nlohmann::ordered_json> check_modpack_updates(
    CommandServices& services, const std::optional<std::vector<std::string>>& allowed) {
    return modpacks::check_modpack_updates(services.backend, endpoints(services), allowed);
}

core::Result<nlohmann::ordered_json> pack_update_preview(CommandServices& services, const std::string& id,
                                                         bool beta) {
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
    BusyMarks marks = PELLIX_TRY(mark_operation_busy(services.backend, std::nullopt, request.id));
    const core::Instance instance = PELLIX_TRY(core::load_instance(*services.backend, request.id));
    const auto context = PELLIX_TRY(
        start_instance_task(services, marks, request.id, "update", instance.name, request.task_id));
    core::Result<content::State> outcome = update_in_staging(services, request, context);
    outcome = finish_operation(*context, marks, std::move(outcome));
    services.app()->emit("content-changed", nlohmann::json{{"id", request.id}}.dump());
    if (!outcome) return std::unexpected(std::move(outcome).error());
    return content::serialize_content_state(*outcome);
}

namespace handlers {

void check_modpack_updates(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply,
            commands::check_modpack_updates(context.services, args.optional_text_list("allowedProviders")));
}

void pack_update_preview(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, commands::pack_update_preview(context.services, args.text("id"), args.boolean("beta")));
}

void apply_pack_update(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, commands::apply_pack_update(context.services, ApplyPackUpdateRequest{
                                                                     .id = args.text("id"),
                                                                     .beta = args.boolean("beta"),
                                                                     .fingerprint = args.text("fingerprint"),
                                                                     .task_id = args.optional_text("taskId"),
                                                                 }));
}

}  // namespace handlers

}  // namespace pellix::commands

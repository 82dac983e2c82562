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
#include "modpacks/install_progress.h"
#include "modpacks/modrinth_installer.h"
#include "modpacks/pack_update_apply.h"
#include "modpacks/pack_update_check.h"
#include "modpacks/work_folders.h"
#include "net/cancellable.h"
#include "providers/curseforge/curseforge_files.h"

namespace pellix::commands {

namespace fs = std::filesystem;

namespace {

const std::string& modrinth_api(const CommandServices& services) {
    return services.options.endpoints->modrinth_api;
}

const net::Endpoints& endpoints(const CommandServices& services) {
    return *services.options.endpoints;
}

// The new pack version installed by the CurseForge installer into a backend of its own on
// `root`, which shares the live backend's clients, clock, events and environment.
core::Result<fs::path> install_staged_curseforge_pack(CommandServices& services,
                                                      const core::Instance& instance,
                                                      const std::string& version,
                                                      const std::shared_ptr<core::OperationContext>& context,
                                                      const fs::path& root) {
    const auto project = providers::curseforge::parse_curseforge_id(instance.project_id.value_or(""));
    if (!project) return std::unexpected(core::BackendError("modpack", "Invalid CurseForge project ID"));
    const auto file = providers::curseforge::parse_curseforge_id(version);
    if (!file) return std::unexpected(core::BackendError("modpack", "Invalid CurseForge file ID"));

    const std::shared_ptr<core::Backend> live = services.backend;
    core::BackendOptions options;
    options.data_dir = root;
    options.clock = &live->clock;
    options.wall_clock = &live->wall_clock;
    options.events = &live->events;
    options.credential_store = &live->credential_store;
    options.runtime = &live->runtime;
    options.build_http_clients =
        [clients = live->http_clients]() -> core::Result<std::shared_ptr<const void>> { return clients; };
    options.environment = [live](std::string_view name) { return live->environment_variable(name); };
    const std::shared_ptr<core::Backend> stage = PELLIX_TRY(core::Backend::create(std::move(options)));
    const modpacks::CurseForgePackServices pack{
        .downloads =
            net::DownloadServices{.runtime = services.runtime, .endpoints = services.options.endpoints},
        .endpoints = services.options.endpoints};
    const core::Instance staged =
        PELLIX_TRY(modpacks::install_curseforge_archive(*stage, pack, context, *project, *file));
    return core::resolve_instance_dir(*stage, staged.id);
}

// The new pack version into `root`, its stages reported on the task as "content_pack".
core::Result<fs::path> install_staged_pack(CommandServices& services, const core::Instance& instance,
                                           const std::string& version,
                                           const std::shared_ptr<core::OperationContext>& context,
                                           const fs::path& root) {
    modpacks::InstallProgress progress = modpacks::new_install_progress();
    std::string current_stage = progress.stage;
    modpacks::InstallTracking tracking{
        .context = context,
        .progress = progress,
        .current_stage = current_stage,
        .reporter =
            [context](const modpacks::InstallProgress& snapshot) {
                core::emit_progress(*context, "content_pack", snapshot.status, snapshot.file);
            },
    };
    const modpacks::InstallerServices installer{
        .backend = *services.backend,
        .downloads =
            net::DownloadServices{.runtime = services.runtime, .endpoints = services.options.endpoints},
        .modrinth_api = modrinth_api(services)};
    const modpacks::InstallRequest install{.project_id = instance.project_id.value_or(""),
                                           .version_id = version,
                                           .name = instance.name,
                                           .root = root};
    auto installed = modpacks::install_modrinth_version(installer, install, tracking);
    if (installed) return std::move(*installed);
    const modpacks::InstallErrorDetails& error = installed.error();
    modpacks::report_install_failure(error, progress, tracking.reporter, installer.log);
    const bool cancelled = error.stage == modpacks::kCancelledStage;
    return std::unexpected(core::BackendError(cancelled ? core::codes::kCancelled : "modpack",
                                              fmt::format("[{}] {}", error.stage, error.message)));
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
        fs::path staged;
        if (core::parse_provider(instance.provider) == core::Provider::curseforge) {
            staged = PELLIX_TRY(install_staged_curseforge_pack(services, instance, plan.version, context,
                                                               staging / "curseforge-stage"));
        } else {
            const fs::path root = staging / "Pellix" / "instances";
            PELLIX_TRY(core::create_dir_safe(root));
            staged = PELLIX_TRY(install_staged_pack(services, instance, plan.version, context, root));
        }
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

core::Result<nlohmann::ordered_json> check_modpack_updates(CommandServices& services,
                                                           const CheckModpackUpdatesArgs& args) {
    return modpacks::check_modpack_updates(services.backend, endpoints(services), args.allowed_providers);
}

core::Result<nlohmann::ordered_json> pack_update_preview(CommandServices& services,
                                                         const PackUpdatePreviewArgs& args) {
    const std::string& id = args.id;
    const bool beta = args.beta;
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

}  // namespace pellix::commands

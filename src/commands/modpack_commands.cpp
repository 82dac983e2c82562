/*
 * Installs Modrinth and CurseForge packs and imports chosen mrpack archives as instances. The
 * three installing commands share one path: mark the operation busy, see whether the live folder
 * exists, start a task, fill a staging folder and prepare its runtime inside a transaction, then
 * finish the task with the outcome. The instance id comes from the request, so repeating a request
 * leads to the same folder. Choosing an archive only inspects it and creates nothing.
 */
#include "commands/modpack_commands.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "commands/blocking.h"
#include "commands/instance_commands.h"
#include "commands/instance_transaction.h"
#include "commands/tracked_operation.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "core/tasks.h"
#include "core/utf8.h"
#include "modpacks/curseforge_installer.h"
#include "modpacks/install_progress.h"
#include "modpacks/modrinth_installer.h"
#include "modpacks/mrpack_import.h"
#include "modpacks/mrpack_inspection.h"
#include "modpacks/reserved_paths.h"
#include "platform/fs.h"

namespace pellix::commands {

namespace fs = std::filesystem;
using platform::exists_following_links;

namespace {

modpacks::InstallerServices installer_services(const CommandServices& services) {
    return modpacks::installer_services(*services.backend, services.downloads());
}

// Runs the installer into the transaction's staging folder. Its failure becomes "modpack" (or
// "cancelled") with the failed stage in square brackets before the installer's message.
core::Result<void> install_pack_files(CommandServices& services, const InstallModpackRequest& request,
                                      std::string_view instance_id,
                                      const std::shared_ptr<core::OperationContext>& context) {
    // Has to run inside the transaction, where this answers the staging folder; outside it the
    // pack would go to the live one.
    const fs::path staging = PELLIX_TRY(core::resolve_instance_dir(*services.backend, instance_id));
    core::EventSink* app = services.app();
    // `root` is the folder that holds the staging folder, not the staging folder itself.
    const modpacks::InstallRequest install{.project_id = request.project_id,
                                           .version_id = request.version_id,
                                           .name = request.name,
                                           .root = staging.parent_path()};
    // The progress callback holds its own share of the context, so the context lives as long as
    // the callback does.
    PELLIX_TRY(modpacks::install_modrinth_pack(installer_services(services), install, context,
                                               [context, app](const modpacks::InstallProgress& snapshot) {
                                                   modpacks::emit_install_progress(*context, app, snapshot);
                                               }));
    return {};
}

core::BackendError archive_error(std::string_view message) {
    return core::BackendError(modpacks::kMrpackArchiveCode, message);
}

}  // namespace

// Installs a Modrinth pack, or only prepares its runtime again when the folder is already there.
// Project "abc" with version "v1" gives the id "abc-v1", so another version of the same project
// becomes a separate instance.
core::Result<std::string> install_modpack(CommandServices& services, const InstallModpackRequest& request) {
    core::Backend& backend = *services.backend;
    const std::string id = request.project_id + "-" + request.version_id;
    BusyMarks marks = PELLIX_TRY(mark_operation_busy(services.backend, core::kModpackInstallKey, id));
    // Resolved before the transaction begins, since from then on the same call answers the staging
    // folder. The marks are already held, so `existed` still holds true when the transaction
    // starts.
    const fs::path live_folder = PELLIX_TRY(core::resolve_instance_dir(backend, id));
    const bool existed = exists_following_links(live_folder);
    const auto context =
        PELLIX_TRY(start_instance_task(services, marks, id, "install", request.name, request.task_id));
    core::update_task_targets(*context, "modrinth", request.project_id, request.version_id);

    // `existed` also decides the copy: an existing pack is staged from its live folder, a new one
    // starts from an empty staging folder that the installer fills.
    core::Result<core::Instance> outcome =
        run_in_instance_transaction(services, id, existed, *context, [&]() -> core::Result<void> {
            // A folder that exists already holds the pack: only the runtime is prepared again.
            if (!existed) PELLIX_TRY(install_pack_files(services, request, id, context));
            // Comes after the pack files, because for a new pack the staging folder holds no
            // instance to prepare until the installer has run.
            PELLIX_TRY(prepare_instance_runtime(services, id, false, context));
            return {};
        });
    // Failures pass through here too, so the error is returned only afterwards; returning it
    // earlier would leave the started task unfinished.
    outcome = finish_operation(*context, marks, std::move(outcome));
    if (!outcome) return std::unexpected(std::move(outcome).error());
    return outcome->directory;
}

// Follows the same steps as install_modpack but answers the whole committed record instead of its
// folder.
core::Result<JsonText> install_curseforge_pack(CommandServices& services,
                                               const InstallCurseForgePackRequest& request) {
    const std::string id = modpacks::curseforge_instance_id(request.project_id, request.file_id);
    // No operation key is given here, only the instance id, so this install does not compete for
    // the key that install_modpack takes.
    BusyMarks marks = PELLIX_TRY(mark_operation_busy(services.backend, std::nullopt, id));
    const fs::path live_folder = PELLIX_TRY(core::resolve_instance_dir(*services.backend, id));
    const bool existed = exists_following_links(live_folder);
    const auto context =
        PELLIX_TRY(start_instance_task(services, marks, id, "install", "CurseForge", request.task_id));
    core::update_task_targets(*context, "curseforge", std::to_string(request.project_id),
                              std::to_string(request.file_id));

    core::Result<core::Instance> outcome =
        run_in_instance_transaction(services, id, existed, *context, [&]() -> core::Result<void> {
            // A folder that exists already holds the pack: only the runtime is prepared again.
            if (!existed)
                PELLIX_TRY(modpacks::install_curseforge_archive(installer_services(services), context,
                                                                request.project_id, request.file_id));
            PELLIX_TRY(prepare_instance_runtime(services, id, false, context));
            return {};
        });
    outcome = finish_operation(*context, marks, std::move(outcome));
    if (!outcome) return std::unexpected(std::move(outcome).error());
    return as_json_text(core::serialize_instance_compact(*outcome));
}

// Has three ends: a cancelled dialog answers JSON null, a choice without a usable path is an
// error, and otherwise the inspection result is answered as an object. The caller must therefore
// tell null from an error.
core::Result<nlohmann::ordered_json> choose_mrpack_file(core::Runtime& runtime, core::FileDialogs& dialogs) {
    return run_blocking(runtime, archive_error("Cannot inspect the chosen archive"),
                        [&dialogs]() -> core::Result<nlohmann::ordered_json> {
                            const std::vector<core::DialogFilter> filters{{"Modrinth pack", {"mrpack"}}};
                            const auto choice = dialogs.open_file(filters);
                            if (!choice) return nlohmann::ordered_json();
                            if (!choice->path) return std::unexpected(archive_error("Invalid archive path"));
                            return core::fields_to_json<nlohmann::ordered_json>(
                                PELLIX_TRY(modpacks::inspect_mrpack_archive(*choice->path)));
                        });
}

core::Result<JsonText> import_mrpack(CommandServices& services, const ImportMrpackRequest& request) {
    core::Backend& backend = *services.backend;
    // The request id becomes the instance id and so decides the folder, which is why its form is
    // checked before anything is marked or resolved.
    if (!core::is_uuid_text(request.request_id))
        return std::unexpected(archive_error("Invalid import request ID"));
    // Takes the creation key, so an import and the creation of an instance cannot run at the same
    // time.
    BusyMarks marks =
        PELLIX_TRY(mark_operation_busy(services.backend, core::kCreateInstanceKey, request.request_id));
    const fs::path live_folder = PELLIX_TRY(core::resolve_instance_dir(backend, request.request_id));
    const bool existed = exists_following_links(live_folder);
    const auto context = PELLIX_TRY(start_instance_task(services, marks, request.request_id, "install",
                                                        request.name.value_or("MRPACK"), request.task_id));
    // Unlike the pack installs, an import never reuses a folder: sending the same request id again
    // after a successful import ends here. The task has already started, so the refusal goes
    // through finish_operation like any other failure.
    if (existed) {
        core::Result<void> duplicate = std::unexpected(core::BackendError(
            core::codes::kContentDuplicate, "This import request already has an instance"));
        duplicate = finish_operation(*context, marks, std::move(duplicate));
        return std::unexpected(std::move(duplicate).error());
    }

    // Nothing is copied in, since this point is reached only when no live folder exists.
    core::Result<core::Instance> outcome = run_in_instance_transaction(
        services, request.request_id, false, *context, [&]() -> core::Result<void> {
            const modpacks::MrpackImportRequest import{
                .source = request.path, .expected_hash = request.expected_hash, .name = request.name};
            // The expected hash travels with the path to the importer; this function does not
            // compare it itself.
            PELLIX_TRY(modpacks::import_mrpack_archive(backend, services.downloads(), import, context));
            PELLIX_TRY(prepare_instance_runtime(services, request.request_id, false, context));
            return {};
        });
    outcome = finish_operation(*context, marks, std::move(outcome));
    if (!outcome) return std::unexpected(std::move(outcome).error());
    return as_json_text(core::serialize_instance_compact(*outcome));
}

}  // namespace pellix::commands

/*
 * Builds the callable steps that prepare and launch an instance from the runtime and the program's
 * options. One preparation step does the work by filling in the services that prepare_version
 * needs; the other two wrap it, one keeping only the Java version, the other handing it to
 * launch_game. Nothing runs while a step is being made: options and endpoints are read at each
 * call, through references the steps keep.
 */
#include "commands/program_steps.h"

#include "core/operation_progress.h"
#include "core/settings.h"
#include "game/prepare.h"
#include "java/child_environment.h"
#include "java/java_provision.h"
#include "launch/launch_game.h"
#include "modpacks/pack_verification.h"
#include "net/download_engine.h"

namespace pellix::commands {

PreparationStep make_preparation_step(core::Runtime& runtime, const CommandOptions& options) {
    // Captures references and not copies, so a step called after the runtime or the options are
    // gone would use dead objects.
    return [&runtime, &options](core::Backend& backend, const core::Instance& instance,
                                const std::shared_ptr<core::OperationContext>& context,
                                bool repair) -> core::Result<game::Prepared> {
        const net::DownloadServices downloads{runtime, options.endpoints};
        game::PreparationServices services{downloads};
        services.endpoints = options.game_endpoints;
        services.installer_environment = java::java_child_environment();
        // Captures only the runtime and the options, and takes the backend, instance and operation
        // as arguments. It builds its own download services for each check, so it depends on no
        // local of the enclosing call.
        services.verify_pack_files = [&runtime, &options](
                                         core::Backend& owner, const core::Instance& pack,
                                         const std::shared_ptr<core::OperationContext>& operation,
                                         bool repair_files) {
            const modpacks::PackCheckServices checks{.downloads = {runtime, options.endpoints},
                                                     .modrinth_api = options.endpoints->modrinth_api};
            return modpacks::verify_pack_files(owner, pack, operation, repair_files, checks);
        };
        // Captures everything by reference, including this call's backend, context, instance and
        // downloads. It is therefore valid only while the prepare_version call below runs and must
        // not be kept beyond it.
        services.ensure_java = [&](std::uint32_t major) -> core::Result<std::filesystem::path> {
            // The settings are read when a Java is asked for, not when the step was made, so a
            // Java path changed in between is taken into account.
            auto java = PELLIX_TRY(java::ensure_operation_java(
                backend, downloads, options.java_search, core::progress_of(context),
                core::current_settings(backend), instance, major));
            return std::filesystem::path(java.path);
        };
        return game::prepare_version(backend, instance, context, repair, services);
    };
}

PrepareVersionStep make_prepare_version_step(core::Runtime& runtime, const CommandOptions& options) {
    // The preparation step is made once and owned by this closure, so copies of the returned step
    // stay complete on their own.
    return [prepare = make_preparation_step(runtime, options)](
               core::Backend& backend, const core::Instance& instance,
               const std::shared_ptr<core::OperationContext>& context,
               bool repair) -> core::Result<std::uint32_t> {
        // A failed preparation is returned as it is; on success all but the Java major version is
        // dropped.
        return PELLIX_TRY(prepare(backend, instance, context, repair)).java_major;
    };
}

LaunchGameStep make_launch_game_step(core::Runtime& runtime, const CommandOptions& options) {
    return [&runtime, &options, prepare = make_preparation_step(runtime, options)](
               const std::shared_ptr<core::Backend>& backend, const core::Instance& instance,
               core::EventSink* app,
               const std::shared_ptr<core::OperationContext>& context) -> core::Result<std::uint32_t> {
        launch::LaunchGameOptions launch_options{runtime};
        launch_options.endpoints = options.endpoints;
        launch_options.java_search = options.java_search;
        // Refers to the step held by the outer closure, which outlives the launch_game call below.
        // The wrapper exists to fix repair to false, since launch_game's hook has no such
        // argument.
        launch_options.prepare = [&prepare](core::Backend& owner, const core::Instance& record,
                                            const std::shared_ptr<core::OperationContext>& operation) {
            return prepare(owner, record, operation, false);
        };
        return launch::launch_game(backend, instance, context, app, launch_options);
    };
}

}  // namespace pellix::commands

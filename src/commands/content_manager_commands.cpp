/*
 * Turns the page's content requests into calls of the content module and the answers into JSON.
 * Work that may take long goes through run_blocking, together with an error prepared for the case
 * that it gives no result, and the two commands that alter items share content_change, which also
 * sends "content-changed". An import takes its busy mark before its task starts and shares it with
 * the work, while a scan takes its mark inside the work. No state is kept here between calls.
 */
#include "commands/content_manager_commands.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "commands/blocking.h"
#include "content/actions.h"
#include "content/inspect_task.h"
#include "content/inventory.h"
#include "content/local_import.h"
#include "content/snapshots.h"
#include "content/state.h"
#include "core/activity.h"
#include "core/backend.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "core/tasks.h"
#include "core/utf8.h"

namespace pellix::commands {

namespace {

// Builds the error that run_blocking gets for work without a result of its own: "The import"
// becomes "The import ended unexpectedly". The caller picks the code, so each command reports its
// own area.
core::BackendError ended_abnormally(std::string_view code, std::string_view what) {
    return core::BackendError(code, std::string(what) + " ended unexpectedly");
}

// The stored state of an instance that another operation holds or plays, else a fresh scan under
// its busy mark.
core::Result<content::State> current_content_state(const std::shared_ptr<core::Backend>& backend,
                                                   std::string_view id) {
    // Asked before the mark is requested, so an instance in use is answered from its stored state
    // and not with a busy error.
    if (core::busy_cancel_flag(*backend, id) || core::is_game_running(*backend, id))
        return content::read_content_state(PELLIX_TRY(core::resolve_instance_dir(*backend, id)));
    // A named local, because the mark has to last until the scan has returned; a temporary would
    // be gone before the scan starts.
    const core::InstanceBusyGuard mark = PELLIX_TRY(core::mark_instance_busy(backend, id));
    return content::scan_content_inventory(*backend, id);
}

// Runs a content change on the blocking pool and tells the page the content changed, unless the
// work ended abnormally (then nothing is known about the files).
template <class Work>
core::Result<nlohmann::ordered_json> content_change(CommandServices& services, std::string_view id,
                                                    const core::BackendError& abnormal, Work work) {
    // Tells an error the work returned from one that run_blocking put in its place, since both
    // arrive as the error of `changed`. The capture by reference relies on run_blocking not
    // returning before the work has ended.
    bool returned = false;
    core::Result<content::State> changed = run_blocking(services.runtime, abnormal, [&]() {
        core::Result<content::State> result = work();
        // Reached only when work() came back, with a state or with an error; an exception from it
        // skips this line and leaves the flag false.
        returned = true;
        return result;
    });
    if (!returned) return std::unexpected(std::move(changed).error());
    // Comes before the error test, so a change that was refused reaches the page both as this
    // event and as the error reply.
    services.app()->emit("content-changed", nlohmann::json{{"id", id}}.dump());
    if (!changed) return std::unexpected(std::move(changed).error());
    return content::content_state_to_json(*changed);
}

// The files the user picks or drops always come with absolute paths; a relative one would be read
// from wherever the process happens to run.
core::Result<void> check_absolute_paths(const std::vector<std::string>& paths) {
    // Stops at the first path that is not absolute; an empty list passes, an empty text does not.
    // On Windows `C:mod.jar` is refused too, as it names a drive but no root directory.
    for (const std::string& path : paths)
        if (!std::filesystem::path(path).is_absolute())
            return std::unexpected(core::BackendError(core::codes::kContentFile,
                                                      "Content files must be given by absolute path"));
    return {};
}

}  // namespace

core::Result<nlohmann::ordered_json> content_inventory(CommandServices& services, const IdArgs& args) {
    // The lambda owns copies of the backend pointer and the id, so the scan does not lean on
    // `args` while it runs.
    const content::State state = PELLIX_TRY(run_blocking(
        services.runtime, ended_abnormally(core::codes::kContentScan, "The content scan"),
        [backend = services.backend, id = args.id] { return current_content_state(backend, id); }));
    return content::content_state_to_json(state);
}

// Runs on the caller's thread and takes no busy mark here. An id that cannot be resolved to a
// folder ends the call before the worlds are listed.
core::Result<nlohmann::json> content_worlds(core::Backend& backend, const IdArgs& args) {
    return content::list_worlds(PELLIX_TRY(core::resolve_instance_dir(backend, args.id)));
}

core::Result<nlohmann::ordered_json> content_action(CommandServices& services,
                                                    const ContentActionArgs& args) {
    // Capturing by reference works because content_change waits for the work, so `services` and
    // `args` outlive it.
    return content_change(
        services, args.id, ended_abnormally(core::codes::kContentAction, "The content action"),
        [&] { return content::content_action_task(services.backend, args.id, args.ids, args.action); });
}

core::Result<nlohmann::ordered_json> content_rollback(CommandServices& services, const IdArgs& args) {
    return content_change(services, args.id, ended_abnormally(core::codes::kContentSnapshot, "The rollback"),
                          [&] { return content::content_rollback_task(services.backend, args.id); });
}

core::Result<nlohmann::json> choose_content_files(core::Runtime& runtime, core::FileDialogs& dialogs) {
    // The dialog stays open until the user answers, so it waits in blocking work and not on the
    // calling thread.
    return run_blocking(runtime, ended_abnormally(core::codes::kContentFile, "The file dialog"),
                        [&dialogs]() -> core::Result<nlohmann::json> {
                            const core::DialogFilter filter{"Minecraft content", {"jar", "zip"}};
                            // The span only views the local filter, which must therefore outlive
                            // this call.
                            const auto chosen = dialogs.open_files(std::span(&filter, 1));
                            nlohmann::json paths = nlohmann::json::array();
                            if (!chosen) return paths;
                            // Paths go through utf8_lossy because nlohmann::json throws when it
                            // dumps a string that is not valid UTF-8.
                            for (const core::DialogChoice& choice : *chosen)
                                if (choice.path) paths.push_back(core::utf8_lossy(choice.path->string()));
                            return paths;
                        });
}

core::Result<nlohmann::ordered_json> inspect_content_files(CommandServices& services,
                                                           const InspectContentFilesArgs& args) {
    // One relative path refuses the whole list before work is queued, so none of the files is
    // read.
    PELLIX_TRY(check_absolute_paths(args.paths));
    const auto inspections = PELLIX_TRY(
        run_blocking(services.runtime, ended_abnormally(core::codes::kContentFile, "The file inspection"),
                     [backend = services.backend, id = args.id, paths = args.paths] {
                         return content::inspect_content_files_task(backend, id, paths);
                     }));
    // Made an array explicitly: a default json value is null, and an empty list has to be answered
    // as [].
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const content::ArchiveInspection& inspection : inspections)
        records.push_back(content::archive_inspection_to_json(inspection));
    return records;
}

core::Result<nlohmann::ordered_json> import_content_files(CommandServices& services,
                                                          ImportContentFilesArgs args) {
    // These two refer into `args`, so only `paths` and `world` may be moved out of it below; `id`
    // is still read for the last event.
    const std::string& id = args.id;
    const std::optional<std::string>& task_id = args.task_id;
    PELLIX_TRY(check_absolute_paths(args.paths));
    // Shared between this function and the work: the work moves the guard out for the import, and
    // the release further down still needs an object to act on if the work never got that far.
    auto mark =
        std::make_shared<core::InstanceBusyGuard>(PELLIX_TRY(core::mark_instance_busy(services.backend, id)));
    const core::Instance instance = PELLIX_TRY(core::load_instance(*services.backend, id));
    std::optional<std::string_view> wanted;
    if (task_id) wanted = *task_id;
    // A failure up to here leaves no task and sends no "content-changed". After it there is no
    // early return before finish_task, so a started task is also ended.
    const auto context = PELLIX_TRY(core::start_task(services.backend, id, "install", instance.name, id,
                                                     services.app(), mark->cancel_flag(), wanted));
    context->quiet_success = true;
    const core::Result<content::State> imported =
        run_blocking(services.runtime, ended_abnormally(core::codes::kContentFile, "The import"),
                     [mark, backend = services.backend, id, paths = std::move(args.paths),
                      world = std::move(args.world), context] {
                         return content::import_content_files_blocking(std::move(*mark), *backend, id, paths,
                                                                       world, context);
                     });
    // Whatever became of the work, the mark is not held past it.
    core::release_instance_busy(*mark);
    // Follows the release, so a page that reacts to the task's end by starting another operation
    // does not run into this import's mark.
    core::finish_task(*context, imported);
    services.app()->emit("content-changed", nlohmann::json{{"id", id}}.dump());
    if (!imported) return std::unexpected(imported.error());
    return content::content_state_to_json(*imported);
}

}  // namespace pellix::commands

/*
 * Carries the installer's progress record outward: a running snapshot goes into the task's
 * counters, then to the task's listeners, then as JSON to the app sink, while a failure is logged
 * before the record changes.
 */
#include "modpacks/install_progress.h"

#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/tasks.h"

namespace pellix::modpacks {

InstallProgress new_install_progress() {
    return InstallProgress{};
}

void log_to_stderr(std::string_view line) {
    fmt::print(stderr, "{}\n", line);
}

std::string serialize_install_progress(const InstallProgress& progress) {
    return core::fields_to_json_text(progress);
}

void emit_install_progress(core::OperationContext& context, core::EventSink* app,
                           const InstallProgress& snapshot) {
    context.completed.store(snapshot.completed);
    context.total.store(snapshot.total);
    context.downloaded.store(snapshot.downloaded);
    context.bytes_total.store(snapshot.bytes_total);
    // The status is fixed here, so a "failure" snapshot still reaches the task as "running"; the
    // app event below carries the snapshot's real status.
    core::emit_progress(context, snapshot.stage, "running", snapshot.file);
    if (app != nullptr) app->emit("install-progress", serialize_install_progress(snapshot));
}

void report_install_failure(const InstallErrorDetails& error, InstallProgress& progress,
                            const InstallReporter& reporter, const InstallLog& log) {
    log(fmt::format("[install][{}] failure {}", error.stage, serialize_install_error(error)));
    progress.stage = error.stage;
    progress.status = "failure";
    if (reporter) reporter(progress);
}

}  // namespace pellix::modpacks

/*
 * Deletes expired session logs of the instances and expired loader logs of the data folder, on the
 * blocking pool. One cutoff is computed up front and used for both, so the whole run judges age by
 * the same moment.
 */
#include "commands/logs_commands.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/blocking.h"
#include "core/backend.h"
#include "core/busy.h"
#include "core/files.h"
#include "core/instance_registry.h"
#include "core/loader_logs.h"
#include "core/paths.h"
#include "platform/fs.h"

namespace pellix::commands {
namespace fs = std::filesystem;

namespace {

// The shortest name accepted is "pellix-.log": 7 characters of prefix and 4 of suffix make 11.
bool is_session_log(std::string_view name) {
    return name.size() >= 11 && name.starts_with("pellix-") && name.ends_with(".log");
}

core::Result<std::uint32_t> cleanup_logs_blocking(core::Backend& backend) {
    const std::optional<std::int64_t> cutoff = core::log_retention_cutoff(
        core::current_settings(backend).log_retention_days, backend.wall_clock.unix_seconds());
    // Without a cutoff nothing is old enough to delete, so the instances are not even listed.
    if (!cutoff) return 0u;

    std::uint32_t deleted = 0;
    for (const core::Instance& instance : PELLIX_TRY(core::list_instances(backend))) {
        // Skipped before the folder is resolved, because an error from any later step ends the
        // whole run, and files deleted until then stay deleted.
        if (instance.status == "unavailable" || core::is_game_running(backend, instance.id)) continue;
        const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));
        deleted += PELLIX_TRY(core::remove_old_logs(folder, *cutoff, is_session_log));
    }
    // The logs failed loader installers kept in the data folder age by the same rule.
    deleted += PELLIX_TRY(core::remove_old_loader_logs(backend.data_dir, *cutoff));
    return deleted;
}

}  // namespace

core::Result<nlohmann::json> cleanup_logs(core::Runtime& runtime, core::Backend& backend) {
    return run_blocking(runtime, core::BackendError(core::codes::kLogs, "Log cleanup failed"),
                        [&backend]() -> core::Result<nlohmann::json> {
                            return nlohmann::json(PELLIX_TRY(cleanup_logs_blocking(backend)));
                        });
}

}  // namespace pellix::commands

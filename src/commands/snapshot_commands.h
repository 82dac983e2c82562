#pragma once

#include <optional>
#include <tuple>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "commands/command_services.h"
#include "core/backend.h"
#include "core/error.h"
#include "net/endpoints.h"

// The interface's one picture of the backend: instances with their live status, accounts,
// settings, providers, tasks, the activity feed, the machine's memory and the data folder.
namespace pellix::commands {

// Builds the snapshot as a value whose objects list their members in ascending key order. Only the
// instance listing can fail it. An available instance without a last server first has it looked for
// in its stored logs (once per run; see launch::backfill_last_server). An instance whose game runs reads
// "running" ("stopping" once a stop was asked for); one held by a busy mark reads "preparing". Nothing else
// stored changes than a last server found that way. CurseForge is configured when it is usable right now (its
// proxy's health, or an API key without a proxy); `local_only` skips that check and reports it as not
// configured.
core::Result<nlohmann::json> build_backend_snapshot(core::Backend& backend, bool local_only,
                                                    const net::Endpoints& endpoints);

struct BackendSnapshotArgs {
    std::optional<bool> local_only;
};
template <>
struct ArgFields<BackendSnapshotArgs> {
    static constexpr auto fields = std::tuple{arg("localOnly", &BackendSnapshotArgs::local_only)};
};

// The snapshot with the command's hosts; `localOnly` absent is false.
core::Result<nlohmann::json> backend_snapshot(CommandServices& services, const BackendSnapshotArgs& args);

}  // namespace pellix::commands

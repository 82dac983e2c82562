#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/backend.h"
#include "core/operation_context.h"
#include "modpacks/install_error.h"
#include "modpacks/install_progress.h"
#include "modpacks/install_request.h"
#include "net/download_engine.h"

// Installing one version of a Modrinth modpack as an instance folder.
namespace pellix::modpacks {

// What the caller owns and the run writes as it goes.
struct InstallTracking {
    // The operation's cancel flag and task; null runs without either.
    std::shared_ptr<core::OperationContext> context;
    InstallProgress& progress;
    // The stage in progress, so the caller knows which stage failed.
    std::string& current_stage;
    InstallReporter reporter;
};

// Fetches the version from the Modrinth API, downloads and inspects its `.mrpack`, reads the
// index, downloads every pack file the client needs (in parallel, each checked against its SHA-512,
// else its SHA-1), copies both override trees and writes the pack metadata, all in a hidden staging
// folder <root>/.<project>-<version>-<uuid>-partial that one rename turns into <root>/<project>-
// <version>. A folder that already holds exactly this version is answered as it is, with nothing
// downloaded or written; any other folder of that name is refused and left alone. Every way out
// removes the download folder, and a failed run its staging folder. Answers the instance folder.
InstallResult<std::filesystem::path> install_modrinth_version(const InstallerServices& services,
                                                              const InstallRequest& request,
                                                              InstallTracking& tracking);

// install_modrinth_version as a step of the operation `context`: its reports go to `reporter`, and
// a failure, once reported (report_install_failure), is "modpack" (or "cancelled" when the run was
// cancelled) "[<failed stage>] <message>". Answers the instance folder.
core::Result<std::filesystem::path> install_modrinth_pack(
    const InstallerServices& services, const InstallRequest& request,
    const std::shared_ptr<core::OperationContext>& context, InstallReporter reporter);

// The stages in the order they run; "verify_hashes" runs once per file inside "download_files".
inline constexpr std::array<std::string_view, 10> kInstallStages = {
    "fetch_version",           "download_mrpack", "read_index",      "prepare_instance",
    "download_files",          "verify_hashes",   "apply_overrides", "apply_client_overrides",
    "write_instance_metadata", "finalize"};

}  // namespace pellix::modpacks

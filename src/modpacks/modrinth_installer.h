#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/backend.h"
#include "core/operation_context.h"
#include "modpacks/install_error.h"
#include "modpacks/install_progress.h"
#include "net/download_engine.h"

// Installing one version of a Modrinth modpack as an instance folder.
namespace pellix::modpacks {

struct InstallerServices {
    core::Backend& backend;  // its shared public client makes every request
    net::DownloadServices downloads;
    // The Modrinth API base, path "/v2/" included.
    std::string modrinth_api;
    InstallLog log = log_to_stderr;
};

struct InstallRequest {
    std::string project_id;
    std::string version_id;
    std::string name;  // recorded in pellix-instance.json
    // The folder in which the instance folder <project>-<version> is made.
    std::filesystem::path root;
};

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

// The stages in the order they run; "verify_hashes" runs once per file inside "download_files".
inline constexpr std::array<std::string_view, 10> kInstallStages = {
    "fetch_version",           "download_mrpack", "read_index",      "prepare_instance",
    "download_files",          "verify_hashes",   "apply_overrides", "apply_client_overrides",
    "write_instance_metadata", "finalize"};

}  // namespace pellix::modpacks

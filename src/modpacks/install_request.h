#pragma once

#include <filesystem>
#include <string>

#include "core/backend.h"
#include "modpacks/install_progress.h"
#include "net/download_engine.h"

// What a pack installer, Modrinth's or CurseForge's, reads and where it writes. Both make the
// instance folder below the request's root and nowhere else, so the same installer serves a new
// instance and the staged copy of a pack update.
namespace pellix::modpacks {

struct InstallerServices {
    // Read for its shared clients, its clock, its settings and its environment; nothing is written
    // through it.
    core::Backend& backend;
    // The CurseForge API, its proxy and the CDN hosts come from its endpoints.
    net::DownloadServices downloads;
    // The Modrinth API base, path "/v2/" included.
    std::string modrinth_api;
    InstallLog log = log_to_stderr;
};

// The services of an installer that downloads through `downloads`, Modrinth's API taken from its
// endpoints.
inline InstallerServices installer_services(core::Backend& backend, const net::DownloadServices& downloads) {
    return {.backend = backend, .downloads = downloads, .modrinth_api = downloads.endpoints->modrinth_api};
}

struct InstallRequest {
    // The pack's project and version; for CurseForge, its project and file ids in decimal.
    std::string project_id;
    std::string version_id;
    std::string name;  // recorded in pellix-instance.json (a CurseForge pack is named by its project)
    // The folder in which the instance folder is made.
    std::filesystem::path root;
    // The existing folder where the CurseForge installer keeps the pack's archive; the Modrinth
    // installer keeps its archive only in a work folder below `root`.
    std::filesystem::path cache = {};
};

}  // namespace pellix::modpacks

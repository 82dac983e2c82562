#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/operation_context.h"
#include "core/runtime.h"
#include "game/download_artifact.h"
#include "game/game_endpoints.h"
#include "game/loaders/official_installer.h"
#include "game/prepared.h"
#include "net/download_engine.h"

// Installing a Forge or NeoForge loader from its downloaded and verified installer.
namespace pellix::game::loaders {

// Reads the installer's install_profile.json and installs from it: a profile with `versionInfo` is a
// legacy installer and is unpacked without Java; any other must target the instance's game version
// ("Installer targets a different Minecraft version"), name its own version document in `json`
// ("Legacy installer schema is not supported", code "loader_unsupported") and list every processor
// among its libraries; it is then run, and its files are recorded with the loader, game version
// and loader version in the instance's loader.json. Returns the loader profile. A cancel seen after
// the record was written is still "cancelled" (the record stays). `run.minecraft` and `run.loader`
// are taken from the instance.
core::Result<nlohmann::json> install_from_installer(core::Runtime& runtime, const core::Instance& instance,
                                                    OfficialInstallerRun run, const GameEndpoints& endpoints);

// Provisions a Java runtime of the asked major version and answers its executable. Java lives above
// this module, so the caller hands in the real provisioning.
using JavaProvider = std::function<core::Result<std::filesystem::path>(std::uint32_t major)>;

// The checked file-list verification every reuse test runs (net::verify_file_list).
FileListVerifier recorded_file_verifier();

// What an installation runs on besides the backend.
struct LoaderInstallServices {
    net::DownloadServices downloads;  // its runtime carries the blocking work too
    GameEndpoints endpoints;
    JavaProvider ensure_java;
    // The official installer's environment, already scrubbed of risky variables.
    std::vector<std::string> environment;
    FileListVerifier verify = recorded_file_verifier();
    std::chrono::seconds time_limit = kInstallerTimeLimit;
};

// The most a published ".sha1" document may hold.
inline constexpr std::uint64_t kInstallerChecksumLimit = 4096;

// Installs the instance's Forge or NeoForge loader and returns its version profile. Unless
// `repair` is set, an earlier installation recorded in loader.json for the same loader, game and
// loader version whose files still verify under `cache/libraries` is used again without any
// request. Otherwise the installer's published SHA-1 is fetched through public_client (dropped on
// cancel), the installer and the client jar are downloaded and verified (stage "loader", the
// installer as `cache/loaders/<loader>-<installer version>.jar`), and install_from_installer
// takes over. A status 400-599 of the checksum request is code "network".
core::Result<nlohmann::json> install_loader(core::Backend& backend, const core::Instance& instance,
                                            const nlohmann::json& version_document,
                                            const DownloadArtifact& client,
                                            const std::shared_ptr<core::OperationContext>& operation,
                                            bool repair, const LoaderInstallServices& services);

}  // namespace pellix::game::loaders

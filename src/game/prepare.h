#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/operation_context.h"
#include "game/game_endpoints.h"
#include "game/loaders/loader_install.h"
#include "game/prepared.h"
#include "net/download_engine.h"
#include "platform/os_facts.h"

// Making an instance's game version ready to launch, and proving it: the `Prepared` receipt in the
// instance's runtime.json.
namespace pellix::game {

// The check of a pack instance's own files, which the modpack module supplies; it returns at once
// for instances that come from no pack. Arguments: backend, instance, operation, repair.
using PackFileCheck = std::function<core::Result<void>(core::Backend&, const core::Instance&,
                                                       const std::shared_ptr<core::OperationContext>&, bool)>;

// What a preparation runs on besides the backend.
struct PreparationServices {
    net::DownloadServices downloads;  // its runtime's blocking pool takes the file work
    GameEndpoints endpoints{};
    // What the metadata's rules and natives are judged against; also the receipt's `platform`.
    platform::OsFacts facts = platform::current_os_facts();
    FileListVerifier verify = loaders::recorded_file_verifier();
    // Empty: no pack check.
    PackFileCheck verify_pack_files{};
    // The Java runtime and the scrubbed environment of official Forge and NeoForge installers.
    loaders::JavaProvider ensure_java{};
    std::vector<std::string> installer_environment{};
    std::chrono::seconds installer_time_limit = loaders::kInstallerTimeLimit;
};

// The URL of a Fabric (API v2) or Quilt (API v3) loader profile:
// <base>/versions/loader/<minecraft>/<loader version>/profile/json, each part percent-encoded.
std::string loader_profile_url(std::string_view meta_base, std::string_view minecraft,
                               std::string_view loader_version);

// Makes the instance's game version and loader ready and returns the launch set.
//
// Unless `repair` is set, a stored runtime.json whose every file still verifies (under the cache
// and the instance folder), made for this system, whose receipts cover its class path and whose
// natives folder is inside the instance, is returned as it is, without any request or write. Under
// an instance transaction runtime.json names the live folder that the staging copy becomes at
// commit: it is written so, and read as naming the copy (relocate_prepared), checked there and
// returned so. A runtime.json that cannot be read or parsed is an error, not a reason to rebuild.
//
// Otherwise it rebuilds: the version manifest and the version JSON (stage "minecraft"), the loader
// (Forge and NeoForge installed, Fabric and Quilt profiles fetched and merged), the client jar with
// the libraries, natives and logging configuration (stage "libraries"; downloads without a checksum
// get a checksum side file), the natives unpacked into the instance's `natives`, the asset index and
// objects (stage "assets") and their copies by name, then every file is hashed and the new receipt
// replaces runtime.json atomically. Cancellation is looked at between the steps and inside each.
core::Result<Prepared> prepare_version(core::Backend& backend, const core::Instance& instance,
                                       const std::shared_ptr<core::OperationContext>& context, bool repair,
                                       const PreparationServices& services);

}  // namespace pellix::game

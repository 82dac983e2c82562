#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/instance.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "java/java_discovery.h"
#include "java/java_installation.h"
#include "java/java_trust.h"
#include "net/http_clients.h"

namespace pellix::java {

// Where managed runtimes come from. The host is configuration; the path and query are fixed.
struct AdoptiumEndpoint {
    std::string api_base = "https://api.adoptium.net";
};

// <base>/v3/assets/latest/<major>/hotspot?architecture=x64&image_type=jre&os=linux&vendor=eclipse
std::string adoptium_runtime_url(const AdoptiumEndpoint& endpoint, std::uint32_t major);

// binary.package of the first element of the API's answer.
struct RuntimePackage {
    std::string checksum;  // SHA-256 hex as the API gave it
    std::string link;
    std::optional<std::uint64_t> size;
};

// "java" "Runtime checksum missing" / a malformed SHA-256 / "java" "Runtime download URL missing".
core::Result<RuntimePackage> read_runtime_package(const nlohmann::json& answer);

// The runtime archive to fetch: it must end up at `target` with the given SHA-256, proven before it
// is used.
struct RuntimeArchive {
    std::string url;
    std::filesystem::path target;
    std::string sha256;
    std::optional<std::uint64_t> size;
};

// The outside pieces provisioning uses, handed in by the caller so that each can be the shared
// engine of its module.
struct ProvisionServices {
    // GET of a JSON document (fetch_metadata_json).
    std::function<core::Result<nlohmann::json>(const std::string& url, const core::CancelFlag& cancel)>
        fetch_json;
    // Downloads the archive to its target, verified against its checksum before it takes the name.
    std::function<core::Result<void>(const RuntimeArchive& archive, const core::CancelFlag& cancel)> download;
    // Expands an archive into an existing empty folder without letting any entry escape it.
    std::function<core::Result<void>(const std::filesystem::path& archive,
                                     const std::filesystem::path& folder, const core::CancelFlag& cancel)>
        expand;
    // Progress of stage "java"; the current file is the major version. May be empty.
    std::function<void(std::string_view current)> progress;
    // Records an activity entry (kind, message) for the instance; failures are the callee's. May be empty.
    std::function<void(std::string_view kind, const std::string& message, const std::string& instance_id)>
        record_activity;
};

// The services over the shared clients: fetch_metadata_json; a streamed GET through public_client
// that hashes while it writes a ".pellix-<uuid>.part" file beside the target and renames it into
// place only when size and SHA-256 match (an archive already at the target with the right digest is
// reused); and expand_tar_archive with the standard limits. `progress` and `record_activity` are
// left to the caller.
ProvisionServices network_provision_services(const net::HttpClients& clients);

struct JavaProvisioning {
    std::filesystem::path data_dir;
    JavaTrustStore& trust;
    JavaSearchEnvironment search = JavaSearchEnvironment::from_process();
    AdoptiumEndpoint endpoint;
    ProvisionServices services;
    // Bounds every probe; tests shorten it.
    std::chrono::milliseconds probe_time_limit = kProbeTimeLimit;
};

// A 64-bit runtime of exactly `major`: the instance's java override or the java_path setting
// (trusted and probed, with no fallback), else the first suitable detected runtime, else, with
// automatic_java, the Adoptium runtime installed as <data>/java/<major>-<checksum>. The staging
// folder <data>/temp/java-<uuid> is removed however this ends.
core::Result<JavaInstallation> ensure_java_runtime(JavaProvisioning& provisioning,
                                                   const core::Settings& settings,
                                                   const core::Instance& instance, std::uint32_t major,
                                                   const core::CancelFlag& cancel);

}  // namespace pellix::java

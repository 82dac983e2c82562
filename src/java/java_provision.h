#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/operation_progress.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "java/java_discovery.h"
#include "java/java_installation.h"
#include "java/java_trust.h"
#include "net/download_engine.h"
#include "net/endpoints.h"

namespace pellix::java {

// <adoptium_api>/v3/assets/latest/<major>/hotspot?architecture=x64&image_type=jre&os=linux&vendor=eclipse
std::string adoptium_runtime_url(const net::Endpoints& endpoints, std::uint32_t major);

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

// The services of a provisioning run within an operation of `backend` (which must outlive them):
// fetch_metadata_json on the backend's clients; the archive through run_download_manifest as one
// artifact with the API's SHA-256 and size, stage "java", on `downloads` and the operation's
// counters and reports (the flag handed to `download` is the one the engine watches and sets);
// expand_tar_archive with the standard limits; progress that zeroes the four counters and reports
// stage "java", status "running"; and activity through push_activity, a failed save ignored.
// A task's context gives `operation` through core::progress_of.
ProvisionServices operation_provision_services(core::Backend& backend, const net::DownloadServices& downloads,
                                               core::OperationProgress operation);

// The detection step of ensure_java_runtime, started before the Java major version is known so
// that its first probe (each starts a JVM) runs beside other work, such as the check of the game
// files. It goes through the candidates in order as that detection does, but after each probe it
// waits for settle() to name the major version; settle() then answers what the detection would
// have found for it. Dropping it unsettled stops the probing. Settle it once.
//
// It runs as a task of the runtime's workers, since it spends its time waiting (for settle() and
// for each JVM), not hashing or copying. Neither settle() nor the destructor waits for a task the
// pool has not started: settle() then detects on its own thread, and the task, once it starts,
// finds nothing left to do.
class EarlyJavaDetection {
  public:
    EarlyJavaDetection(core::Runtime& runtime, std::filesystem::path data_dir, JavaSearchEnvironment search,
                       ProbeOptions options);
    ~EarlyJavaDetection();
    EarlyJavaDetection(const EarlyJavaDetection&) = delete;
    EarlyJavaDetection& operator=(const EarlyJavaDetection&) = delete;

    std::optional<JavaInstallation> settle(std::uint32_t major);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

struct JavaProvisioning {
    std::filesystem::path data_dir;
    JavaTrustStore& trust;
    JavaSearchEnvironment search = JavaSearchEnvironment::from_process();
    const net::Endpoints* endpoints = &net::production_endpoints();
    ProvisionServices services;
    // Bounds every probe; tests shorten it.
    std::chrono::milliseconds probe_time_limit = kProbeTimeLimit;
    // A detection already under way for this operation, over the same data folder and search, which
    // then stands in for detecting here. May be null.
    EarlyJavaDetection* early_detection = nullptr;
};

// A 64-bit runtime of exactly `major`: the instance's java override or the java_path setting
// (trusted and probed, with no fallback), else the first suitable detected runtime, else, with
// automatic_java, the Adoptium runtime installed as <data>/java/<major>-<checksum>. The staging
// folder <data>/temp/java-<uuid> is removed however this ends.
core::Result<JavaInstallation> ensure_java_runtime(JavaProvisioning& provisioning,
                                                   const core::Settings& settings,
                                                   const core::Instance& instance, std::uint32_t major,
                                                   const core::CancelFlag& cancel);

// ensure_java_runtime within an operation of `backend`: the approvals held in its store, the runtime
// API of `downloads.endpoints`, operation_provision_services on `operation`, the operation's cancel
// flag, and `early` (may be null) as its detection.
core::Result<JavaInstallation> ensure_operation_java(
    core::Backend& backend, const net::DownloadServices& downloads, const JavaSearchEnvironment& search,
    core::OperationProgress operation, const core::Settings& settings, const core::Instance& instance,
    std::uint32_t major, EarlyJavaDetection* early = nullptr);

}  // namespace pellix::java

#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.h"
#include "core/error.h"
#include "core/hash.h"
#include "core/operation_progress.h"
#include "core/runtime.h"
#include "net/endpoints.h"
#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace pellix::net {

// One file of a download manifest.
struct DownloadArtifact {
    // The length the publisher announced.
    std::optional<std::uint64_t> size;
    std::string url;
    // Where the verified file ends up; its folder is created when missing.
    std::filesystem::path target;
    // The publisher checksum ("sha1", "sha256" or "sha512").
    std::optional<core::Checksum> checksum;
};

inline constexpr std::size_t kMaxManifestArtifacts = 200'000;
// The most one file may be: declared, announced or received.
inline constexpr std::uint64_t kPerFileBudget = 16ull * 1024 * 1024 * 1024;
// Space that must stay free on the target's volume.
inline constexpr std::uint64_t kFreeSpaceReserve = 64ull * 1024 * 1024;
inline constexpr std::size_t kMaxTransfers = 8;
inline constexpr int kAttemptsPerArtifact = 3;
// Progress reports and free-space checks while a body streams in: at most one per this interval.
inline constexpr std::chrono::milliseconds kReceiveReportInterval{120};

// The free space of the volume holding an opened folder.
using FreeSpaceQuery = std::function<platform::IoResult<std::uint64_t>(const platform::UniqueFd& folder)>;

// What the engine runs on besides the backend (clients, settings, clock). Tests replace the free
// space query and shorten the pauses between attempts.
struct DownloadServices {
    core::Runtime& runtime;  // its blocking pool checks files already on disk
    const Endpoints* endpoints = &production_endpoints();
    FreeSpaceQuery free_space = default_free_space;
    // The pauses before the second and the third attempt.
    std::array<std::chrono::milliseconds, 2> retry_pauses{std::chrono::seconds(1), std::chrono::seconds(2)};

    static platform::IoResult<std::uint64_t> default_free_space(const platform::UniqueFd& folder);
};

// The transfers a manifest runs at once for the `concurrency` setting: 0 counts as 1, above 8 as 8.
std::size_t transfers_in_flight(std::uint64_t concurrency);

// Downloads every artifact of `manifest`, at most transfers_in_flight(concurrency setting) at once,
// each through a ".pellix-<uuid>.part" file beside its target that is renamed over the target only
// once its length and checksum are proven. A target that already verifies is taken as it is, with
// no request. The first failure sets the operation's cancel flag, lets the running transfers end and
// is returned; no partial file is left behind. Returns only when no transfer is running.
core::Result<void> run_download_manifest(core::Backend& backend, const DownloadServices& services,
                                         const core::OperationProgress& operation, std::string_view stage,
                                         std::vector<DownloadArtifact> manifest);

// One entry per artifact of a manifest, in manifest order: the lower-case SHA-256 of exactly the
// bytes that were verified and renamed over the artifact's target, or none where the target already
// verified and was taken as it was, without a request.
using StreamedSha256 = std::vector<std::optional<std::string>>;

// run_download_manifest that also takes the SHA-256 of every body while it streams in, beside its
// publisher checksum, for callers that record file digests and need not read the files again. Each
// attempt hashes from its first byte.
core::Result<StreamedSha256> run_download_manifest_sha256(core::Backend& backend,
                                                          const DownloadServices& services,
                                                          const core::OperationProgress& operation,
                                                          std::string_view stage,
                                                          std::vector<DownloadArtifact> manifest);

// What a caller learns of the artifacts of a manifest run while it goes on. Either may be called
// from any of the engine's threads, also at the same time as the other.
struct ManifestObserver {
    // The artifact at `index` (its place in the manifest) is in place with `bytes` bytes: renamed over
    // its target once its length and checksum were proven, or found verified there already.
    std::function<void(std::size_t index, std::uint64_t bytes)> settled;
    // The artifact at `index` failed with the error the run is about to return.
    std::function<void(std::size_t index, const core::BackendError& error)> failed;
};

// run_download_manifest that tells `observer` of every artifact as it settles and of the one whose
// failure ends the run.
core::Result<void> run_download_manifest_observed(core::Backend& backend, const DownloadServices& services,
                                                  const core::OperationProgress& operation,
                                                  std::string_view stage,
                                                  std::vector<DownloadArtifact> manifest,
                                                  const ManifestObserver& observer);

// One artifact, with up to three attempts.
core::Result<void> download_artifact(core::Backend& backend, const DownloadServices& services,
                                     const DownloadArtifact& artifact,
                                     const core::OperationProgress& operation, std::string_view stage);

}  // namespace pellix::net

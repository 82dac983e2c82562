#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "game/download_artifact.h"
#include "game/game_endpoints.h"
#include "platform/os_facts.h"

namespace pellix::game {

// A native archive to unpack into the instance's natives folder, with the entry-name prefixes the
// library's `extract` → `exclude` asks to leave out.
struct NativeArchive {
    std::filesystem::path path;
    std::vector<std::string> exclude;

    bool operator==(const NativeArchive&) const = default;
};

// What library resolution fills in for version preparation.
struct LibraryPlan {
    // The libraries batch; the caller puts the client jar first.
    std::vector<DownloadArtifact> downloads;
    // Absolute path texts of the class path, in order of first appearance.
    std::vector<std::string> classpath;
    // Native archives in library order; an archive listed by two libraries appears twice.
    std::vector<NativeArchive> natives;
    // Targets already given a download entry.
    std::set<std::filesystem::path> taken;
};

// Walks the merged version document's `libraries`: skips those whose rules deny `facts`, places
// each jar under `<cache>/libraries` (from its `downloads` → `artifact`, else by its Maven name from
// its own repository or the game's), adds the native archive of the facts' system (classifier from
// `natives` → <os name>, "${arch}" replaced by the facts' word), and adds the logging
// configuration under `<cache>/logging`. Every target is downloaded once; the class path keeps
// the first occurrence. Nothing is fetched here. On error the plan is of no further use.
core::Result<void> resolve_libraries(const nlohmann::json& version, const std::filesystem::path& cache_folder,
                                     LibraryPlan& plan, const platform::OsFacts& facts,
                                     const GameEndpoints& endpoints);

// The logging configuration's path when the version names one (`logging` → `client` → `file` →
// `id`), none otherwise.
core::Result<std::optional<std::filesystem::path>> logging_config_path(
    const nlohmann::json& version, const std::filesystem::path& cache_folder);

// The JVM argument of the logging configuration: `logging` → `client` → `argument` with every
// "${path}" replaced by the configuration's path; none when the version has no such argument or no
// configuration file.
core::Result<std::optional<std::string>> logging_argument(const nlohmann::json& version,
                                                          const std::filesystem::path& cache_folder);

}  // namespace pellix::game

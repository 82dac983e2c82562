#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/operation_context.h"
#include "core/runtime.h"
#include "game/prepared.h"
#include "platform/unique_fd.h"

// Current Forge and NeoForge installers, run headless as a Java program against a private folder
// laid out like a launcher's data folder; what they generate under its `libraries` is moved into
// the shared library cache.
namespace pellix::game::loaders {

inline constexpr std::chrono::seconds kInstallerTimeLimit{900};
// Lines are appended to the installer log only while it holds at most this many bytes.
inline constexpr std::uint64_t kInstallerLogLimit = 5ull * 1024 * 1024 - 1;

// The Java major version a version document asks for: `javaVersion` → `majorVersion` when it is a
// non-negative integer that fits 32 bits, else 8.
std::uint32_t required_java_major(const nlohmann::json& version_document);

// Every processor of a current installer profile must run a jar the profile itself lists under
// `libraries`, with a class path made of listed libraries only; otherwise code "loader",
// "Installer processor is not among its libraries". A profile without processors passes.
core::Result<void> check_installer_processors(const nlohmann::json& install_profile);

struct OfficialInstallerRun {
    std::filesystem::path data_folder;
    // Names the log a failed run leaves in the data folder's `logs`.
    std::string instance_id;
    std::string minecraft;
    std::string loader;
    std::filesystem::path instance_folder;
    // The downloaded and verified installer, and the game's client jar.
    std::filesystem::path installer;
    std::filesystem::path client_jar;
    // The game's own version document, handed to the installer as versions/<minecraft>/<minecraft>.json.
    nlohmann::json version_document;
    std::shared_ptr<core::OperationContext> operation;
    // Java lives above this module: the caller provisions a runtime of the asked major version and
    // answers its executable, and gives the child's (already scrubbed) environment.
    std::function<core::Result<std::filesystem::path>(std::uint32_t major)> ensure_java;
    std::vector<std::string> environment;
    std::chrono::seconds time_limit = kInstallerTimeLimit;
};

// Runs the installer: `java -Djava.awt.headless=true -jar <installer> --installClient <folder>` in a
// fresh `temp/loader-<uuid>`, its output appended to the instance's `logs/loader.log` and reported
// as progress (stage "loader"). A cancel or the time limit kills the installer ("cancelled";
// "timeout", "Loader installer timed out"). A non-zero exit is code "loader", "Official loader
// installer failed; see <path>": the output of this run, within the same size limit, is kept as
// `logs/loader-<instance id>-<unix seconds>.log` of the data folder, since the instance folder may be
// a staging folder that the failed operation throws away. Then the generated libraries are placed
// in `cache/libraries` and described. The temporary folder is removed however the run ends.
core::Result<std::vector<Receipt>> run_official_installer(core::Runtime& runtime,
                                                          const OfficialInstallerRun& run);

// Appends the lines of one output pipe of the installer to each of the logs (to each while it is
// within its limit) and reports each line as progress. Returns when the pipe is closed and every
// line is handled.
void run_loader_installer(core::Runtime& runtime, const std::vector<std::filesystem::path>& log_paths,
                          platform::UniqueFd pipe, core::OperationContext& operation);

// Places every file below `folder` (a part of the tree `root`) at the same relative path under
// `cache_root`: an equal file already there is left alone; any other is replaced through a
// "<stem>.<uuid>.part" copy and a rename, and gets its checksum side file. A link anywhere in the
// tree is code "unsafe_path", "Loader generated a symbolic link". Appends a receipt of the cached
// copy of every file, in listing order. Blocking.
core::Result<void> materialize_loader_output(const std::filesystem::path& root,
                                             const std::filesystem::path& folder,
                                             const std::filesystem::path& cache_root,
                                             std::vector<Receipt>& receipts);

}  // namespace pellix::game::loaders

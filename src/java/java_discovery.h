#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "java/java_installation.h"
#include "java/java_probe.h"
#include "platform/environment.h"

namespace pellix::java {

// A folder search stops adding once the candidate list holds this many entries.
inline constexpr std::size_t kCandidateThreshold = 101;
inline constexpr unsigned kManagedSearchDepth = 4;
inline constexpr unsigned kSystemSearchDepth = 3;

struct JavaSearchRoot {
    std::filesystem::path folder;
    unsigned depth = kSystemSearchDepth;
};

// Where detection looks besides the launcher's own java folder.
struct JavaSearchEnvironment {
    std::optional<std::string> java_home;  // JAVA_HOME
    std::optional<std::string> path;       // PATH
    std::vector<JavaSearchRoot> roots;     // searched in order after the java folder

    // JAVA_HOME and PATH as `read` answers them; the roots where runtimes are installed on Linux:
    // /usr/lib/jvm, /usr/lib64/jvm, /usr/java, /opt and ~/.jdks (by HOME as `read` answers it).
    static JavaSearchEnvironment from_environment(const platform::EnvironmentReader& read);
    // from_environment with this process's own environment.
    static JavaSearchEnvironment from_process();
};

// Appends `folder`/bin/java when it is a regular file (links followed) and then stops; otherwise
// searches the sub-folders (never through a link) with one level less. Adds nothing once the list
// holds kCandidateThreshold entries or `depth` is 0. Unreadable folders and entries are skipped.
void find_java_executables(const std::filesystem::path& folder, unsigned depth,
                           std::vector<std::filesystem::path>& candidates);

// JAVA_HOME/bin/java, each PATH entry joined with "java", the java folder of `data_dir` (depth 4)
// and the search roots, sorted component by component and without repeats.
std::vector<std::filesystem::path> java_candidates(const std::filesystem::path& data_dir,
                                                   const JavaSearchEnvironment& environment);

// Probes every candidate, one after another, and keeps each runtime once (by canonical path), in
// candidate order. A candidate whose probe fails is left out; detection itself never fails. A set
// cancel flag in `options` ends it early with what was found so far.
std::vector<JavaInstallation> detect_java_installations(
    const std::filesystem::path& data_dir,
    const JavaSearchEnvironment& environment = JavaSearchEnvironment::from_process(),
    const ProbeOptions& options = {});

// The first runtime, in candidate order, that `accept` takes: the same answer as the first accepted
// entry of detect_java_installations, but probing stops there. Empty when none is accepted or the
// cancel flag in `options` was set.
std::optional<JavaInstallation> find_java_installation(
    const std::filesystem::path& data_dir, const JavaSearchEnvironment& environment,
    const ProbeOptions& options, const std::function<bool(const JavaInstallation&)>& accept);

}  // namespace pellix::java

#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>

#include "core/error.h"
#include "core/runtime.h"
#include "java/java_installation.h"
#include "platform/unique_fd.h"

namespace pellix::java {

inline constexpr std::size_t kProbeOutputBudget = 131072;
inline constexpr std::chrono::milliseconds kProbeTimeLimit{12000};
// How often a running probe looks at its cancel flag.
inline constexpr std::chrono::milliseconds kProbeCancelInterval{150};

struct ProbeOptions {
    // Covers reading both output streams and waiting for the exit.
    std::chrono::milliseconds time_limit = kProbeTimeLimit;
    // A set flag ends the probe with "cancelled" and kills the child.
    std::optional<core::CancelFlag> cancel;
};

// Runs `<java> -XshowSettings:properties -version` with the scrubbed Java environment and reads
// version, os.arch and java.vendor from what it prints. The path passes validate_java_path first;
// the child is started from the file those checks opened. However the probe ends, no child is left
// behind.
core::Result<JavaInstallation> probe_java(const std::filesystem::path& path, bool managed,
                                          const ProbeOptions& options = {});

// The probe of an executable that is already validated and open (for example the descriptor
// check_custom_java_trusted hashed): the child runs from `file`, and `canonical` names it.
core::Result<JavaInstallation> probe_java_file(const std::filesystem::path& canonical,
                                               const platform::UniqueFd& file, bool managed,
                                               const ProbeOptions& options = {});

}  // namespace pellix::java

#pragma once

#include <filesystem>
#include <string_view>

#include "core/backend.h"
#include "core/wall_clock.h"

namespace pellix::app {

inline constexpr const char* kStartupLogVariable = "PELLIX_STARTUP_LOG";

// Appends "<unix seconds> <text>\n" to the file named by PELLIX_STARTUP_LOG, creating it and its
// folders. Silent: an unset variable or any problem with the file drops the line.
void write_startup_log(std::string_view text, const core::WallClock& clock = core::system_wall_clock());

// The same, to an explicit path. The file must be a regular file with a single link; no link is
// followed on the way to it.
void append_startup_log_line(const std::filesystem::path& path, std::string_view text,
                             const core::WallClock& clock = core::system_wall_clock());

// Makes Backend::create write its start-up stages to the start-up log, stamped by `clock` (which
// must outlive the call to Backend::create).
void log_startup_stages(core::BackendOptions& options,
                        const core::WallClock& clock = core::system_wall_clock());

}  // namespace pellix::app

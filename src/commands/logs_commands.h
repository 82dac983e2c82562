#pragma once

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/runtime.h"

namespace pellix::core {
class Backend;
}

namespace pellix::commands {

// Deletes the game's session logs ("pellix-*.log" regular files in each instance's logs folder)
// last written before now minus the log retention; answers the count. Instances on a missing
// drive and instances whose game runs are left alone. Runs on the blocking pool.
core::Result<nlohmann::json> cleanup_logs(core::Runtime& runtime, core::Backend& backend);

}  // namespace pellix::commands

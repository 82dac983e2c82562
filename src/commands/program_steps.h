#pragma once

#include "commands/command_services.h"
#include "core/runtime.h"

namespace pellix::commands {

// The real game-file step of preparation: prepare_version with the download engine on `runtime`'s
// pools, this machine's OS facts, and a Java runtime for official loader installers from
// ensure_java_runtime (trusted, detected or managed, with its progress on the operation). Both
// arguments must outlive the step.
PrepareVersionStep make_prepare_version_step(core::Runtime& runtime, const CommandOptions& options);

// The real launch: launch_game with the same outside services, preparing the version as the step
// above does for a stored receipt that still verifies.
LaunchGameStep make_launch_game_step(core::Runtime& runtime, const CommandOptions& options);

}  // namespace pellix::commands

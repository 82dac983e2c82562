#pragma once

#include <functional>
#include <memory>

#include "commands/command_services.h"
#include "core/runtime.h"
#include "game/prepared.h"

namespace pellix::commands {

// Makes an instance's version ready and answers its launch set; `repair` rebuilds even when a
// receipt is present.
using PreparationStep = std::function<core::Result<game::Prepared>(
    core::Backend& backend, const core::Instance& instance,
    const std::shared_ptr<core::OperationContext>& context, bool repair)>;

// The one preparation of the program, which prepare_instance and every launch run: prepare_version
// with the download engine on `runtime`'s pools, this machine's OS facts, the check of a pack
// instance's own files (restoring what is missing or damaged), and a Java runtime for official
// loader installers from ensure_java_runtime (trusted, detected or managed, with its progress on
// the operation). Both arguments must outlive the step.
PreparationStep make_preparation_step(core::Runtime& runtime, const CommandOptions& options);

// The game-file step of prepare_instance: the preparation above, answering the Java major version
// the game needs.
PrepareVersionStep make_prepare_version_step(core::Runtime& runtime, const CommandOptions& options);

// The real launch: launch_game with the same outside services, preparing the version through the
// preparation above with repair off (a stored receipt that still verifies is taken as it is).
LaunchGameStep make_launch_game_step(core::Runtime& runtime, const CommandOptions& options);

}  // namespace pellix::commands

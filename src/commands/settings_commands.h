#pragma once

#include "commands/command_handler.h"
#include "core/backend.h"
#include "core/error.h"

// The backend settings commands.
namespace pellix::commands {

// Replaces the settings with their defaults, keeping `instances_path` and `active_account`, and
// saves settings.json. The reset stays in memory when saving fails.
core::Result<void> reset_backend_settings(core::Backend& backend);

namespace handlers {
void reset_backend_settings(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

#pragma once

#include "commands/command_handler.h"
#include "commands/command_services.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/settings.h"

// The backend settings commands.
namespace pellix::commands {

// Replaces the settings with their defaults, keeping `instances_path` and `active_account`, and
// saves settings.json. The reset stays in memory when saving fails.
core::Result<void> reset_backend_settings(core::Backend& backend);

// Which stored members a settings replacement leaves alone.
enum class KeptSettings {
    instances_folder,              // the folder is changed only by a storage move
    instances_folder_and_account,  // also the default account (a preference import)
};

// Puts `settings` in place of the stored settings and saves settings.json. The kept members are
// read under the same lock that replaces the rest, so a storage move that finished meanwhile is
// never undone. The new settings stay in effect in memory when saving fails.
core::Result<void> replace_settings(core::Backend& backend, core::Settings settings, KeptSettings kept);

// Stores the settings page's record: memory fitted silently to the machine, then the rules in order
// (memory mode, memory bounds, window size and downloads, the unchanged instances folder, retention,
// an existing default account), then the approvals of code-loading JVM options and of a custom Java,
// whose canonical path replaces the one given. The first refusal stores nothing.
core::Result<void> save_backend_settings(CommandServices& services, core::Settings settings);

namespace handlers {
void reset_backend_settings(const CommandArgs& args, CommandContext& context, Reply& reply);
void save_backend_settings(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

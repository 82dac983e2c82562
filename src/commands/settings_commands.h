#pragma once

#include "commands/command_args.h"
#include "commands/command_services.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/settings.h"

#include <tuple>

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
struct SaveBackendSettingsArgs {
    core::Settings settings;
};
template <>
struct ArgFields<SaveBackendSettingsArgs> {
    static constexpr auto fields = std::tuple{arg("settings", &SaveBackendSettingsArgs::settings)};
};
core::Result<void> save_backend_settings(CommandServices& services, SaveBackendSettingsArgs args);

}  // namespace pellix::commands

#pragma once

#include <cstdint>

#include "commands/command_services.h"
#include "core/error.h"
#include "core/settings.h"
#include "core/shell_services.h"

// Keeping the launcher settings in a file of the user's choosing and loading them again, on this
// machine or another. The file is one Settings object; the instances folder and the default account
// belong to this machine and are never carried over.
namespace pellix::commands {

inline constexpr std::uint64_t kMaxPreferenceFileBytes = 1'048'576;
inline constexpr std::string_view kPreferenceFileName = "pellix-preferences.json";

// The preference file's text for these settings: pretty, no final line break, with the instances
// folder and the default account written as null.
core::Result<std::string> preference_file_text(core::Settings settings);

// Writes the current settings to the file the user picks in the save dialog. Cancelling writes
// nothing and is no failure.
core::Result<void> export_preferences(CommandServices& services, core::FileDialogs& dialogs);

// Loads the settings of the file the user picks: at most 1 MiB, one Settings object, the memory and
// value rules, then the approvals of code-loading JVM options and of a custom Java as saving the
// settings asks them. The current instances folder and default account stay. Cancelling changes
// nothing and is no failure.
core::Result<void> import_preferences(CommandServices& services, core::FileDialogs& dialogs);

}  // namespace pellix::commands

#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_handler.h"
#include "core/error.h"
#include "core/shell_services.h"

namespace pellix::core {
class Backend;
}

// Synchronous commands of the Screenshots view and the storage settings; they run where the
// dispatcher runs them.
namespace pellix::commands {

// Every picture (png, jpg, jpeg) in the screenshots folder of each reachable instance, as records
// {instance, name, path, size, timestamp} grouped by instance in list order; each screenshots folder
// is admitted to the asset scope first. A link in a screenshots folder fails the whole command.
core::Result<nlohmann::ordered_json> scan_screenshots(core::Backend& backend, core::AssetScope& scope);

// Opens one screenshot of an instance with the system's viewer; null on success.
core::Result<nlohmann::json> open_screenshot(core::Backend& backend, core::PathOpener& opener,
                                             std::string_view id, std::string_view name);

// Opens the managed instances folder in the file manager; null on success.
core::Result<nlohmann::json> open_storage_folder(core::Backend& backend, core::PathOpener& opener);

// open_storage_folder opens with the program window's shell; the screenshot commands use the asset
// scope and opener of the command options.
namespace handlers {
void scan_screenshots(const CommandArgs& args, CommandContext& context, Reply& reply);
void open_screenshot(const CommandArgs& args, CommandContext& context, Reply& reply);
void open_storage_folder(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

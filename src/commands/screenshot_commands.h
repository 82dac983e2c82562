#pragma once

#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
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
struct OpenScreenshotArgs {
    std::string id;
    std::string name;
};
template <>
struct ArgFields<OpenScreenshotArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &OpenScreenshotArgs::id),
        arg("name", &OpenScreenshotArgs::name),
    };
};
core::Result<nlohmann::json> open_screenshot(core::Backend& backend, core::PathOpener& opener,
                                             const OpenScreenshotArgs& args);

class ProgramWindow;

// Opens the managed instances folder in the file manager, through the program window's shell; null
// on success.
core::Result<nlohmann::json> open_storage_folder(core::Backend& backend, ProgramWindow& window);

}  // namespace pellix::commands

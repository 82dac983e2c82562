#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_handler.h"
#include "core/error.h"
#include "core/runtime.h"
#include "core/shell_services.h"

namespace pellix::core {
class Backend;
}

namespace pellix::commands {

// The wallpaper import on the blocking pool: null when the dialog was cancelled, else the record
// {id, name, hash, target, image, thumbnail} in that order.
core::Result<nlohmann::ordered_json> import_wallpaper(core::Runtime& runtime, core::Backend& backend,
                                                      core::FileDialogs& dialogs, std::string_view target);

// The wallpaper store answers list_wallpapers and remove_wallpaper itself.
namespace handlers {
void import_wallpaper(const CommandArgs& args, CommandContext& context, Reply& reply);
void list_wallpapers(const CommandArgs& args, CommandContext& context, Reply& reply);
void remove_wallpaper(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

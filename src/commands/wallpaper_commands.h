#pragma once

#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "core/error.h"
#include "core/runtime.h"
#include "core/shell_services.h"

namespace pellix::core {
class Backend;
}

namespace pellix::commands {

// The wallpaper import on the blocking pool: null when the dialog was cancelled, else the record
// {id, name, hash, target, image, thumbnail} in that order.
struct ImportWallpaperArgs {
    std::string target;
};
template <>
struct ArgFields<ImportWallpaperArgs> {
    static constexpr auto fields = std::tuple{arg("target", &ImportWallpaperArgs::target)};
};
core::Result<nlohmann::ordered_json> import_wallpaper(core::Runtime& runtime, core::Backend& backend,
                                                      core::FileDialogs& dialogs,
                                                      const ImportWallpaperArgs& args);

// Removes one imported wallpaper (the wallpaper store's).
core::Result<void> remove_wallpaper(core::Backend& backend, const IdArgs& args);

}  // namespace pellix::commands

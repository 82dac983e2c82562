/*
 * Runs the wallpaper import on the blocking pool, since it can wait on a file dialog, and turns
 * its result into JSON. Removal goes straight to the wallpaper store on the calling thread.
 */
#include "commands/wallpaper_commands.h"

#include <string>

#include "commands/blocking.h"
#include "core/backend.h"
#include "media/wallpapers.h"

namespace pellix::commands {

core::Result<nlohmann::ordered_json> import_wallpaper(core::Runtime& runtime, core::Backend& backend,
                                                      core::FileDialogs& dialogs,
                                                      const ImportWallpaperArgs& args) {
    return run_blocking(runtime, core::BackendError(core::codes::kWallpaper, "Background import failed"),
                        [&backend, &dialogs, target = args.target]() -> core::Result<nlohmann::ordered_json> {
                            const auto imported =
                                PELLIX_TRY(media::import_wallpaper_blocking(dialogs, backend, target));
                            // Failures have already returned above, so an empty result means a
                            // cancelled dialog; it must be tested before the dereference below.
                            if (!imported) return nlohmann::ordered_json(nullptr);
                            return media::wallpaper_to_json(*imported);
                        });
}

core::Result<void> remove_wallpaper(core::Backend& backend, const IdArgs& args) {
    return media::remove_wallpaper(backend, args.id);
}

}  // namespace pellix::commands

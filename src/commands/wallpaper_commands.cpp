#include "commands/wallpaper_commands.h"

#include <string>

#include "commands/blocking.h"
#include "core/backend.h"
#include "media/wallpapers.h"

namespace pellix::commands {

core::Result<nlohmann::ordered_json> import_wallpaper(core::Runtime& runtime, core::Backend& backend,
                                                      core::FileDialogs& dialogs, std::string_view target) {
    return run_blocking(
        runtime, core::BackendError(core::codes::kWallpaper, "Background import failed"),
        [&backend, &dialogs, target = std::string(target)]() -> core::Result<nlohmann::ordered_json> {
            const auto imported = PELLIX_TRY(media::import_wallpaper_blocking(dialogs, backend, target));
            if (!imported) return nlohmann::ordered_json(nullptr);
            return media::wallpaper_to_json(*imported);
        });
}

namespace handlers {

void import_wallpaper(const CommandArgs& args, CommandContext& context, Reply& reply) {
    const CommandServices& services = context.services;
    if (auto* dialogs = needed(services.options.file_dialogs, reply))
        respond(reply, commands::import_wallpaper(services.runtime, *services.backend, *dialogs,
                                                  args.text("target")));
}

void list_wallpapers(const CommandArgs&, CommandContext& context, Reply& reply) {
    respond(reply, media::list_wallpapers(*context.services.backend));
}

void remove_wallpaper(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, media::remove_wallpaper(*context.services.backend, args.text("id")));
}

}  // namespace handlers

}  // namespace pellix::commands

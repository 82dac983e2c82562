#include "commands/settings_commands.h"

#include <utility>

#include "core/settings.h"
#include "core/store.h"

namespace pellix::commands {

core::Result<void> reset_backend_settings(core::Backend& backend) {
    core::Settings settings = core::current_settings(backend);
    core::reset_settings(settings);
    {
        auto state = backend.state.lock();
        state->settings = std::move(settings);
    }
    return core::save_store(backend);
}

namespace handlers {

void reset_backend_settings(const CommandArgs&, CommandContext& context, Reply& reply) {
    respond(reply, commands::reset_backend_settings(*context.services.backend));
}

}  // namespace handlers

}  // namespace pellix::commands

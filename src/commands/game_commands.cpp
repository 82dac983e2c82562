#include "commands/game_commands.h"

#include <filesystem>
#include <vector>

#include "commands/window_commands.h"
#include "core/activity.h"
#include "launch/game_logs.h"
#include "launch/supervision.h"

namespace pellix::commands {

core::Result<nlohmann::ordered_json> game_log_sessions(core::Backend& backend) {
    const std::vector<launch::GameLogSession> sessions = PELLIX_TRY(launch::game_log_sessions(backend));
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const launch::GameLogSession& session : sessions)
        out.push_back(launch::game_log_session_to_json(session));
    return out;
}

namespace handlers {

void stop_instance(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, launch::stop_instance(*context.services.backend, args.text("id"), args.boolean("force")));
}

void game_log_sessions(const CommandArgs&, CommandContext& context, Reply& reply) {
    respond(reply, commands::game_log_sessions(*context.services.backend));
}

void game_logs(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, launch::game_logs(*context.services.backend, args.text("id")));
}

void read_game_log(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, launch::read_game_log(*context.services.backend, args.text("id"), args.text("session")));
}

void open_game_log(const CommandArgs& args, CommandContext& context, Reply& reply) {
    core::PathOpener& opener = context.window;
    const launch::FileOpener open = [&opener](const std::filesystem::path& path) {
        return opener.open_path(path);
    };
    respond(reply, launch::open_game_log(*context.services.backend, args.text("id"), args.text("session"),
                                         args.optional_boolean("crash").value_or(false), open));
}

void clear_activity(const CommandArgs&, CommandContext& context, Reply& reply) {
    respond(reply, core::clear_activity(*context.services.backend));
}

}  // namespace handlers

}  // namespace pellix::commands

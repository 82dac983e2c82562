/*
 * Passes requests about the running game and its logs on to the launch module and hands its errors
 * back unchanged; only the session list is reshaped, into JSON, and opening a log is given a
 * callback to the window.
 */
#include "commands/game_commands.h"

#include <filesystem>
#include <vector>

#include "commands/window_commands.h"
#include "launch/game_logs.h"
#include "launch/supervision.h"

namespace pellix::commands {

core::Result<nlohmann::ordered_json> game_log_sessions(core::Backend& backend) {
    const std::vector<launch::GameLogSession> sessions = PELLIX_TRY(launch::game_log_sessions(backend));
    // An explicit array, so that no sessions are answered as [] and not as null.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const launch::GameLogSession& session : sessions)
        out.push_back(launch::game_log_session_to_json(session));
    return out;
}

core::Result<void> stop_instance(core::Backend& backend, const StopInstanceArgs& args) {
    return launch::stop_instance(backend, args.id, args.force);
}

core::Result<std::string> game_logs(core::Backend& backend, const IdArgs& args) {
    return launch::game_logs(backend, args.id);
}

core::Result<std::string> read_game_log(core::Backend& backend, const GameLogArgs& args) {
    return launch::read_game_log(backend, args.id, args.session);
}

core::Result<void> open_game_log(core::Backend& backend, ProgramWindow& window, const OpenGameLogArgs& args) {
    core::PathOpener& opener = window;
    // Holds a reference to the window, so `open` is valid only as long as the window is.
    const launch::FileOpener open = [&opener](const std::filesystem::path& path) {
        return opener.open_path(path);
    };
    // A `crash` the page left out counts as false.
    return launch::open_game_log(backend, args.id, args.session, args.crash.value_or(false), open);
}

}  // namespace pellix::commands

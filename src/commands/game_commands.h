#pragma once

#include <optional>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "core/backend.h"
#include "core/error.h"

// The commands of the running game and its past sessions, answered from the launch module:
// stop_instance, game_log_sessions, game_logs, read_game_log and open_game_log.
namespace pellix::commands {

// The reply of game_log_sessions: the recent sessions of every available instance, newest first (at
// most 20 per instance and 100 in all), as an array of session records in their declared member
// order.
core::Result<nlohmann::ordered_json> game_log_sessions(core::Backend& backend);

struct StopInstanceArgs {
    std::string id;
    bool force = false;
};
template <>
struct ArgFields<StopInstanceArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &StopInstanceArgs::id),
        arg("force", &StopInstanceArgs::force),
    };
};

// Asks the instance's running game to close, or with `force` kills it (launch::stop_instance).
core::Result<void> stop_instance(core::Backend& backend, const StopInstanceArgs& args);

// The end of the instance's newest session log, redacted (launch::game_logs).
core::Result<std::string> game_logs(core::Backend& backend, const IdArgs& args);

struct GameLogArgs {
    std::string id;
    std::string session;
};
template <>
struct ArgFields<GameLogArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &GameLogArgs::id),
        arg("session", &GameLogArgs::session),
    };
};

// The end of one session log, redacted (launch::read_game_log).
core::Result<std::string> read_game_log(core::Backend& backend, const GameLogArgs& args);

struct OpenGameLogArgs {
    std::string id;
    std::string session;
    std::optional<bool> crash;
};
template <>
struct ArgFields<OpenGameLogArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &OpenGameLogArgs::id),
        arg("session", &OpenGameLogArgs::session),
        arg("crash", &OpenGameLogArgs::crash),
    };
};

class ProgramWindow;

// Hands a session log, or with `crash` its crash report, to the program window's shell to open
// (launch::open_game_log).
core::Result<void> open_game_log(core::Backend& backend, ProgramWindow& window, const OpenGameLogArgs& args);

}  // namespace pellix::commands

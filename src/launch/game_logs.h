#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/error.h"
#include "platform/io_error.h"

// The game's past sessions: the session logs the output task writes into an instance's `logs` folder
// and the crash reports the game writes into `crash-reports`. Listing, reading the end of a log, and
// handing a log or report to the system's viewer.
namespace pellix::launch {

inline constexpr std::size_t kSessionsPerInstance = 20;
inline constexpr std::size_t kSessionsListed = 100;
inline constexpr std::uint64_t kGameLogsTail = 262'144;       // 256 KiB
inline constexpr std::uint64_t kReadGameLogTail = 2'097'152;  // 2 MiB

struct GameLogSession {
    std::string id;  // "<instance id>:<file>"
    std::string instance_id;
    std::string file;
    std::string title;
    std::string minecraft;
    std::uint64_t started_at = 0;
    std::string status;  // "playing", "crashed" or "finished"
    std::optional<std::string> crash_report;

    bool operator==(const GameLogSession&) const = default;
};

// {id, instanceId, file, title, minecraft, startedAt, status, crashReport}.
nlohmann::ordered_json game_log_session_to_json(const GameLogSession& session);

// True for a session log name: it begins with "pellix-" and its extension is exactly "log".
bool is_session_log_name(std::string_view name);
// True for a crash report name: its extension is exactly "txt".
bool is_crash_report_name(std::string_view name);

// The names of the session logs in an opened folder, in listing order; unreadable entries skipped.
platform::IoResult<std::vector<std::string>> collect_game_log_sessions(const std::filesystem::path& logs_dir);
// Stable sort by name, byte by byte.
void sort_game_log_sessions(std::vector<std::string>& names);
// Stable sort, latest start first.
void sort_by_started_at(std::vector<GameLogSession>& sessions);
// The launch time in a session name: after the leading "pellix-" (repeated too), up to the first
// "-" or ".", as a decimal number with an optional "+"; 0 when that is not a number.
std::uint64_t session_started_at(std::string_view name);

// The path of a session log of the instance; names that do not look like session logs or hold a
// folder separator are refused ("unsafe_path", "Invalid game log session").
core::Result<std::filesystem::path> check_game_log_session(core::Backend& backend,
                                                           std::string_view instance_id,
                                                           std::string_view session);

// The sessions of all available instances, at most 20 per instance and 100 in all, latest first.
core::Result<std::vector<GameLogSession>> game_log_sessions(core::Backend& backend);

// The last 256 KiB of the instance's newest session log (empty text without one), redacted.
core::Result<std::string> game_logs(core::Backend& backend, std::string_view instance_id);

// The last 2 MiB of one session log, from the first whole line when cut, redacted.
core::Result<std::string> read_game_log(core::Backend& backend, std::string_view instance_id,
                                        std::string_view session);

// Opens a file with the user's default application.
using FileOpener = std::function<platform::IoResult<void>(const std::filesystem::path&)>;

// Hands a session log (or, with `crash`, a crash report) to the opener. A missing file, a folder or
// a link: "filesystem", "The log file is unavailable"; the opener's failure: "open_file".
core::Result<void> open_game_log(core::Backend& backend, std::string_view instance_id,
                                 std::string_view session, bool crash, const FileOpener& opener);

}  // namespace pellix::launch

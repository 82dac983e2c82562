/*
 * Finds the session logs and crash reports of instances by file name, reads the ends of logs and
 * passes files to a viewer. Names are filtered first, then sorted byte by byte, and the last name
 * counts as the newest. Names that come from a caller are checked for their form and for
 * separators before they are joined to the instance folder. Text read from a log is made valid
 * UTF-8 and then redacted before it is returned.
 */
#include "launch/game_logs.h"

#include <algorithm>
#include <charconv>

#include "core/files.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "core/redact.h"
#include "core/utf8.h"
#include "platform/fs.h"

namespace pellix::launch {
namespace {

namespace fs = std::filesystem;
using core::BackendError;

// The part after the last ".", unless that "." starts the name; empty without one.
std::optional<std::string_view> extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot does not count, so ".log" has no extension, while "a.b.log" has "log".
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool has_separator(std::string_view name) {
    return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos;
}

// The names of the entries of a folder opened without following links; entries whose names the
// filter refuses are left out.
platform::IoResult<std::vector<std::string>> list_names(const fs::path& folder,
                                                        const std::function<bool(std::string_view)>& keep) {
    const platform::UniqueFd opened = PELLIX_TRY(core::open_dir_no_follow(folder, false));
    std::vector<std::string> names;
    for (const std::string& raw : PELLIX_TRY(platform::list_folder_names(opened))) {
        std::string name = core::utf8_lossy(raw);
        if (keep(name)) names.push_back(std::move(name));
    }
    return names;
}

// The last `limit` bytes of a regular file opened without following links.
platform::IoResult<std::pair<std::string, std::uint64_t>> read_tail(const fs::path& path,
                                                                    std::uint64_t limit) {
    auto file = core::open_file_checked(path);
    if (!file) return std::unexpected(std::move(file).error());
    auto info = platform::stat_file(*file);
    if (!info) return std::unexpected(std::move(info).error());
    const std::uint64_t size = info->size;
    // A file of 300,000 bytes with a limit of 262,144 is read from offset 37,856; a file within
    // the limit is read from 0.
    const std::uint64_t offset = size > limit ? size - limit : 0;
    // The size taken above fixes how much is read, so lines the game appends during the read are
    // left out.
    std::string bytes(static_cast<std::size_t>(size - offset), '\0');
    std::size_t filled = 0;
    // One read may return fewer bytes than asked for, so both the target and the file offset
    // advance by what has arrived.
    while (filled < bytes.size()) {
        const std::size_t got = PELLIX_TRY(platform::read_at(
            *file, std::span(bytes.data() + filled, bytes.size() - filled), offset + filled));
        if (got == 0) break;  // the file shrank meanwhile
        filled += got;
    }
    bytes.resize(filled);
    // The full file size goes back with the bytes, because the caller cannot tell a cut tail from
    // a whole file by the text alone.
    return std::pair{std::move(bytes), size};
}

core::Result<fs::path> instance_logs_dir(core::Backend& backend, std::string_view instance_id) {
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance_id));
    return core::validate_relative_path(folder, "logs");
}

std::optional<std::string> newest_crash_report(const fs::path& instance_dir) {
    auto names = list_names(instance_dir / "crash-reports", is_crash_report_name);
    // A folder that cannot be read is treated like one without reports, so a missing
    // `crash-reports` does not make the session list fail.
    if (!names || names->empty()) return std::nullopt;
    // Newest here means the greatest name in byte order, not the latest file time, so it relies on
    // names that sort by date.
    return *std::ranges::max_element(*names);
}

bool is_running(core::Backend& backend, const std::string& instance_id) {
    // The lock covers just this lookup; a game may start or end as soon as the answer is returned.
    auto running = backend.running_games.lock();
    return running->contains(instance_id);
}

}  // namespace

nlohmann::ordered_json game_log_session_to_json(const GameLogSession& session) {
    nlohmann::ordered_json out;
    out["id"] = session.id;
    out["instanceId"] = session.instance_id;
    out["file"] = session.file;
    out["title"] = session.title;
    out["minecraft"] = session.minecraft;
    out["startedAt"] = session.started_at;
    out["status"] = session.status;
    // Without a report the key is still written, with null as its value.
    out["crashReport"] = session.crash_report ? nlohmann::ordered_json(*session.crash_report) : nullptr;
    return out;
}

bool is_session_log_name(std::string_view name) {
    return name.starts_with("pellix-") && extension_of(name) == "log";
}

bool is_crash_report_name(std::string_view name) {
    return extension_of(name) == "txt";
}

platform::IoResult<std::vector<std::string>> collect_game_log_sessions(const fs::path& logs_dir) {
    return list_names(logs_dir, is_session_log_name);
}

void sort_game_log_sessions(std::vector<std::string>& names) {
    std::ranges::stable_sort(names);
}

void sort_by_started_at(std::vector<GameLogSession>& sessions) {
    std::ranges::stable_sort(sessions, std::greater<>{}, &GameLogSession::started_at);
}

std::uint64_t session_started_at(std::string_view name) {
    while (name.starts_with("pellix-"))
        name.remove_prefix(7);
    // `find` returns the largest possible value when the character is absent, so the minimum is
    // the separator that comes first. "pellix-1700000000-2.log" leaves "1700000000".
    name = name.substr(0, std::min(name.find('-'), name.find('.')));
    // `from_chars` does not accept a plus sign, so one is removed beforehand.
    if (name.starts_with('+')) name.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
    // The whole piece must be digits: "12x" stops early, and a number too large for 64 bits sets
    // `ec`. Both give 0, which puts the session at the end of a latest-first list.
    if (name.empty() || ec != std::errc() || ptr != name.data() + name.size()) return 0;
    return value;
}

core::Result<fs::path> check_game_log_session(core::Backend& backend, std::string_view instance_id,
                                              std::string_view session) {
    // The name is refused before any folder is resolved. Both kinds of slash are barred, so the
    // name stays a single path component under `logs`.
    if (session.size() < 7 || !session.starts_with("pellix-") || !session.ends_with(".log") ||
        has_separator(session))
        return std::unexpected(BackendError(core::codes::kUnsafePath, "Invalid game log session"));
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance_id));
    return core::validate_relative_path(folder, "logs/" + std::string(session));
}

core::Result<std::vector<GameLogSession>> game_log_sessions(core::Backend& backend) {
    const std::vector<core::Instance> instances = PELLIX_TRY(core::list_instances(backend));
    std::vector<GameLogSession> sessions;
    for (const core::Instance& instance : instances) {
        // Skipped ahead of the folder lookup, because a failed lookup ends the whole listing. An
        // unreadable or empty `logs` folder, by contrast, leaves out just its own instance.
        if (instance.status == "unavailable") continue;
        const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));
        auto names = collect_game_log_sessions(folder / "logs");
        if (!names || names->empty()) continue;
        sort_game_log_sessions(*names);

        // The instance has one current state, and it is credited to its newest log alone; older
        // logs are listed as finished. A running game takes precedence over a "crashed" status
        // stored for the instance.
        std::string newest_status = "finished";
        if (is_running(backend, instance.id)) {
            newest_status = "playing";
        } else if (instance.status == "crashed") {
            newest_status = "crashed";
        }
        const std::size_t count = std::min(names->size(), kSessionsPerInstance);
        for (std::size_t i = 0; i < count; ++i) {
            // Names are in ascending order, so this walks back from the end. With 25 names, `i`
            // runs from 0 to 19 and picks indexes 24 down to 5; the five lowest names are left
            // out.
            const std::string& file = (*names)[names->size() - 1 - i];
            GameLogSession session{
                .id = instance.id + ":" + file,
                .instance_id = instance.id,
                .file = file,
                .title = instance.name,
                .minecraft = instance.minecraft,
                .started_at = session_started_at(file),
                .status = i == 0 ? newest_status : "finished",
                .crash_report = std::nullopt,
            };
            // Since just the newest session can be "crashed", the report folder is scanned at most
            // once per instance.
            if (session.status == "crashed") session.crash_report = newest_crash_report(folder);
            sessions.push_back(std::move(session));
        }
    }
    // Sorting across instances must come before the cut to 100, or recent sessions of instances
    // late in the list would be lost.
    sort_by_started_at(sessions);
    if (sessions.size() > kSessionsListed) sessions.resize(kSessionsListed);
    return sessions;
}

core::Result<std::string> game_logs(core::Backend& backend, std::string_view instance_id) {
    const fs::path logs = PELLIX_TRY(instance_logs_dir(backend, instance_id));
    std::vector<std::string> names = PELLIX_TRY(collect_game_log_sessions(logs));
    if (names.empty()) return std::string();
    sort_game_log_sessions(names);
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance_id));
    const fs::path newest = PELLIX_TRY(core::validate_relative_path(folder, "logs/" + names.back()));
    // Only the end is read, so a log that outgrew every limit still shows its latest lines.
    auto [bytes, size] = PELLIX_TRY(read_tail(newest, kGameLogsTail));
    // The tail can begin in the middle of a line or of a UTF-8 character, so the conversion has to
    // cope with broken bytes at the start.
    return core::sanitize_error_message(core::utf8_lossy(bytes));
}

core::Result<std::string> read_game_log(core::Backend& backend, std::string_view instance_id,
                                        std::string_view session) {
    const fs::path path = PELLIX_TRY(check_game_log_session(backend, instance_id, session));
    auto [bytes, size] = PELLIX_TRY(read_tail(path, kReadGameLogTail));
    // A file of exactly the limit is uncut and keeps its first line. When the text was cut,
    // everything through the first newline goes; a tail without a newline is kept as it is.
    if (size > kReadGameLogTail) {
        if (const std::size_t newline = bytes.find('\n'); newline != std::string::npos)
            bytes.erase(0, newline + 1);
    }
    return core::sanitize_error_message(core::utf8_lossy(bytes));
}

core::Result<void> open_game_log(core::Backend& backend, std::string_view instance_id,
                                 std::string_view session, bool crash, const FileOpener& opener) {
    fs::path path;
    if (crash) {
        // Crash reports have their own check, since their names need not begin with "pellix-" and
        // they lie in another folder.
        if (session.size() < 4 || !session.ends_with(".txt") || has_separator(session))
            return std::unexpected(BackendError(core::codes::kUnsafePath, "Invalid crash report"));
        const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance_id));
        path = PELLIX_TRY(core::validate_relative_path(folder, "crash-reports/" + std::string(session)));
    } else {
        path = PELLIX_TRY(check_game_log_session(backend, instance_id, session));
    }
    // Links are not followed here, so a link is reported as a link and refused, even when its
    // target is a regular file.
    const auto info = platform::path_info(path, platform::FollowLinks::no);
    if (!info || info->kind == platform::EntryKind::folder || info->kind == platform::EntryKind::link)
        return std::unexpected(BackendError(core::codes::kFilesystem, "The log file is unavailable"));
    if (auto opened = opener(path); !opened)
        return std::unexpected(BackendError(core::codes::kOpenFile, opened.error().text));
    return {};
}

}  // namespace pellix::launch

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "platform/io_error.h"

// The multiplayer server last joined from an instance, learnt from the game's own output: a
// "Connecting to <host>, <port>" line names the server, and a later line shows the player got in.
// The output monitor reads it as the game runs; the backfill reads it from logs stored before.
namespace pellix::launch {

// The normalised address of a connection target "<host>, <port>": the host without surrounding
// brackets (in brackets again when it holds ":"), then ":<port>" unless the port is 25565. Empty for
// a target that does not parse (no ", ", a port outside 1-65535, a host that is empty, longer than
// 253 bytes or holds anything but ASCII letters, digits, "-", ".", ":" and "_").
std::optional<std::string> parse_server_address(std::string_view target);

// Reads one output line. A connection attempt sets `pending` (or clears it when its target does not
// parse); a failed connection or the start of a single-player world clears it; the first confirming
// line after an attempt (a chat line, the advancements being loaded, the login message) clears it
// and yields the join at `now`. Only the text after the first "]: " counts.
std::optional<core::LastServer> classify_server_log_line(std::optional<std::string>& pending,
                                                         std::string_view line, std::uint64_t now);

// Stores the join in the instance's instance.json and its catalogue entry, unless the record already
// holds a later one. The whole read-modify-write runs under the state lock; nothing but
// `last_server` changes.
core::Result<void> record_last_server(core::Backend& backend, std::string_view instance_id,
                                      const core::LastServer& server);

// One candidate log of an instance: its path and the last-write time the folder listing gave, in
// seconds since 1970 (negative before).
struct InstanceLogFile {
    std::filesystem::path path;
    std::int64_t modified = 0;
};

// The entries of an instance's `logs` folder named "latest.log", or beginning with "pellix-" and
// ending with ".log" (case-sensitive), that are neither folders nor links, in listing order.
platform::IoResult<std::vector<InstanceLogFile>> list_instance_log_files(
    const std::filesystem::path& logs_dir);

// Recovers the last server of an instance from its stored logs, for joins made before the output
// monitor saw them. Each instance is looked at once per run, whatever the outcome: its id joins the
// backend's scanned set first, and an id already there ends the call. The 8 newest candidate logs
// are read, newest first, each up to its first 5 MiB; the last join of the first log that has one,
// at that log's last-write time (no later than now), is stored with record_last_server under the
// instance's busy mark and returned. Nothing is returned when no log has a join, the folder cannot
// be listed, the instance is busy (another operation holds its mark or its game runs) or the record
// cannot be stored; unreadable logs are passed over and still count among the 8.
std::optional<core::LastServer> backfill_last_server(core::Backend& backend, const core::Instance& instance);

}  // namespace pellix::launch

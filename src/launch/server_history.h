#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"

// The multiplayer server last joined from an instance, learnt from the game's own output: a
// "Connecting to <host>, <port>" line names the server, and a later line shows the player got in.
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

}  // namespace pellix::launch

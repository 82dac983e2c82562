#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.h"
#include "platform/unique_fd.h"

namespace pellix::core {

inline constexpr std::size_t kChildReadSize = 4096;
inline constexpr std::size_t kChildLineMaxBytes = 65536;
inline constexpr std::string_view kLineTruncatedMarker = " <line truncated>";

// Reads one output stream of a child process and sends it on as redacted lines (redact_child_line
// with the known secret values). Carriage returns before a line feed are dropped; invalid UTF-8
// becomes U+FFFD; a line longer than kChildLineMaxBytes keeps its start and ends with
// kLineTruncatedMarker. The marker is added after redaction: the cut to 8192 characters would
// otherwise always drop it. A last line without a line feed is sent as it stands.
//
// Blocks the calling thread until the stream ends (a read error counts as the end) or the receiver
// closes the channel; then closes the stream and the sending side.
void pump_child_output(platform::UniqueFd stream, ChannelSender<std::string> lines,
                       std::vector<std::string> secrets);

// The same pump, which also ends once `stop` becomes readable: its owner closes the writing end of
// the pipe `stop` reads from to end pumps whose child still runs (and may write nothing for hours).
// An unterminated last line is sent as at the end of the stream.
void pump_child_output_until(const platform::UniqueFd& stop, platform::UniqueFd stream,
                             ChannelSender<std::string> lines, std::vector<std::string> secrets);

}  // namespace pellix::core

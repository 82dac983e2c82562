#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

// The session log of a running game: every output line, written through an 8 KiB buffer, moved to
// `previous.log` once more than 5 MiB went into the current file.
namespace pellix::launch {

inline constexpr std::uint64_t kSessionLogRotateBytes = 5'242'880;
inline constexpr std::size_t kSessionLogBuffer = 8192;

class SessionLog {
  public:
    // Opens the log for appending (created with its folder when missing; a link or a file with a
    // second name is refused).
    static platform::IoResult<SessionLog> open(std::filesystem::path path);

    // Adds the line and "\n" to the buffer (writing out a full buffer). Failures are the caller's to
    // ignore; the count of bytes written moves on regardless.
    platform::IoResult<void> write_line(std::string_view line);
    // Writes out the buffer.
    platform::IoResult<void> flush();
    // When more than 5 MiB went into the current file: flushes, renames it to previous.log (a failure
    // keeps the name) and opens the session log path afresh. An error means no log is open any more.
    platform::IoResult<void> rotate_if_needed();

    std::uint64_t written() const { return written_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    SessionLog(std::filesystem::path path, platform::UniqueFd file)
        : path_(std::move(path)), file_(std::move(file)) {}

    std::filesystem::path path_;
    platform::UniqueFd file_;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

}  // namespace pellix::launch

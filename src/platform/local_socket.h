#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

// Local (Unix-domain) stream sockets that another program of the same user listens on, and the
// doorbell that cuts a wait on one short.
namespace pellix::platform {

// A wake-up that a poll can wait on beside a socket: ringing it makes `fd()` readable until it is
// cleared. Ringing never blocks and several rings count as one. Should the system refuse the
// descriptor, the doorbell never rings and waits end only by their time limits.
class Doorbell {
  public:
    Doorbell();
    void ring() const;
    void clear() const;
    const UniqueFd& fd() const { return fd_; }

  private:
    UniqueFd fd_;
};

// How a socket wait ended: the socket was ready and the transfer ran, the time limit passed, or the
// doorbell rang first (nothing was transferred in the last two cases).
enum class SocketWait { done, timed_out, interrupted };

struct SocketTransfer {
    SocketWait wait = SocketWait::done;
    // Bytes moved; 0 with `done` on a read means the peer closed its end.
    std::size_t bytes = 0;
};

// A connected local stream socket, non-blocking, closed on exec, closed when dropped.
class LocalSocket {
  public:
    // Connects to the socket file at `path`, for at most `timeout`. The file must be a socket (a link
    // is refused, never followed), owned by `owner_uid`, and the process that accepted the
    // connection must run as `owner_uid` too; anything else is refused as permission denied before
    // a byte is sent. A path too long for a socket address is not found.
    static IoResult<LocalSocket> connect_owned(const std::filesystem::path& path, std::uint32_t owner_uid,
                                               std::chrono::milliseconds timeout);

    // Reads what has arrived, at most `buffer.size()` bytes, waiting for at most `timeout` while
    // nothing has; `interrupt` (may be null) ends the wait when it rings before anything arrives.
    IoResult<SocketTransfer> read_some(std::span<char> buffer, std::chrono::milliseconds timeout,
                                       const Doorbell* interrupt) const;
    // Writes what the socket takes now of `bytes`, waiting as read_some does while it takes nothing.
    // A peer that went away is an error, never a signal.
    IoResult<SocketTransfer> write_some(std::span<const char> bytes, std::chrono::milliseconds timeout,
                                        const Doorbell* interrupt) const;

  private:
    explicit LocalSocket(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

// The real user id of this process.
std::uint32_t current_user_id();
// The id of this process.
std::uint32_t current_process_id();

}  // namespace pellix::platform

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace pellix::platform {

// One accepted TCP connection on the loopback listener.
class LoopbackConnection {
  public:
    explicit LoopbackConnection(UniqueFd fd) : fd_(std::move(fd)) {}

    // Reads until the end of the request head (an empty line) arrives, at most `limit` bytes, for at
    // most `timeout`. Whatever follows the head is not read.
    IoResult<std::string> read_head(std::size_t limit, std::chrono::milliseconds timeout);
    // Writes all of `bytes`, then shuts the sending side.
    IoResult<void> write_all(std::string_view bytes);

  private:
    UniqueFd fd_;
};

// A TCP listener bound to 127.0.0.1 on a port the system picks. Closed when dropped.
class LoopbackListener {
  public:
    static IoResult<LoopbackListener> open();

    std::uint16_t port() const { return port_; }

    // Waits at most `slice` for a connection; none when none arrived in that time.
    IoResult<std::optional<LoopbackConnection>> accept_for(std::chrono::milliseconds slice);

  private:
    LoopbackListener(UniqueFd fd, std::uint16_t port) : fd_(std::move(fd)), port_(port) {}

    UniqueFd fd_;
    std::uint16_t port_ = 0;
};

}  // namespace pellix::platform

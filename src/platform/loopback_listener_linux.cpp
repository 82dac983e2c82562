#include "platform/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pellix::platform {

namespace {

IoError last_error() {
    return IoError::from_errno(errno);
}

// Waits for `events` on `fd` for at most `timeout`; false when the time ran out.
IoResult<bool> wait_ready(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return std::unexpected(last_error());
        return ready > 0;
    }
}

}  // namespace

IoResult<LoopbackListener> LoopbackListener::open() {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return std::unexpected(last_error());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port. getsockname below writes the chosen one back into
    // this same structure.
    address.sin_port = 0;
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected(last_error());
    if (::listen(fd.get(), 4) != 0) return std::unexpected(last_error());
    socklen_t length = sizeof address;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::unexpected(last_error());
    return LoopbackListener(std::move(fd), ntohs(address.sin_port));
}

IoResult<std::optional<LoopbackConnection>> LoopbackListener::accept_for(std::chrono::milliseconds slice) {
    auto ready = wait_ready(fd_.get(), POLLIN, slice);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::optional<LoopbackConnection>{};
    UniqueFd client(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client) {
        // A client can give up between poll and accept4. That counts as no connection in this
        // slice, so the caller may simply call again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR)
            return std::optional<LoopbackConnection>{};
        return std::unexpected(last_error());
    }
    return std::optional<LoopbackConnection>(LoopbackConnection(std::move(client)));
}

IoResult<std::string> LoopbackConnection::read_head(std::size_t limit, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string head;
    char buffer[1024];
    // The search covers all the text so far, so an end mark split between two reads is still
    // found.
    while (head.find("\r\n\r\n") == std::string::npos) {
        // Checked after the search, so a head that ends exactly at the limit is accepted.
        if (head.size() >= limit)
            return std::unexpected(IoError::custom(IoKind::invalid_data, "Request too large"));
        // The cast drops fractions, so less than 1 ms left counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::unexpected(IoError::custom(IoKind::other, "Request timed out"));
        auto ready = wait_ready(fd_.get(), POLLIN, left);
        if (!ready) return std::unexpected(ready.error());
        // Going round again lets the check of the time left report the timeout.
        if (!*ready) continue;
        // The cap keeps the head within the limit, so the subtraction cannot wrap: with a limit of
        // 8192 and 8000 bytes held, at most 192 are read.
        const ssize_t got = ::recv(fd_.get(), buffer, std::min(sizeof buffer, limit - head.size()), 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (got < 0) return std::unexpected(last_error());
        if (got == 0)
            return std::unexpected(
                IoError::custom(IoKind::invalid_data, "Connection closed before the request ended"));
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head;
}

// Shutting the sending side after the last byte tells the peer that the reply is complete, while
// the descriptor stays open until the connection is dropped.
IoResult<void> LoopbackConnection::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The five seconds cover one wait for buffer space, not the whole reply; a later wait
            // gets its own five.
            auto ready = wait_ready(fd_.get(), POLLOUT, std::chrono::seconds(5));
            if (!ready) return std::unexpected(ready.error());
            if (!*ready) return std::unexpected(IoError::custom(IoKind::other, "Response write timed out"));
            continue;
        }
        if (sent < 0) return std::unexpected(last_error());
        // Only the view shrinks: if 3000 of 5000 bytes were taken, the next round sends the last
        // 2000.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    ::shutdown(fd_.get(), SHUT_WR);
    return {};
}

}  // namespace pellix::platform

/*
 * Connects to another program's Unix-domain socket and moves bytes over it under a time limit,
 * with an eventfd that can end a wait early. Reads and writes try the transfer first and call
 * wait_ready only when the socket would block, then try again. The doorbell is only looked at
 * here, not cleared, so after an interrupted wait its owner must call clear() or the next wait
 * ends at once too.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/local_socket.h"

namespace pellix::platform {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

enum class Direction { read, write };

// Waits until `fd` is ready for `direction`, the doorbell rings or the deadline passes.
IoResult<SocketWait> wait_ready(int fd, Direction direction, steady_clock::time_point deadline,
                                const Doorbell* interrupt) {
    // The time left is worked out anew each round, so signals do not stretch the wait beyond the
    // deadline.
    while (true) {
        // Rounding up turns 0.4 ms into 1 ms; rounding down would give 0 and report a timeout too
        // early.
        const auto left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) return SocketWait::timed_out;
        // poll skips an entry whose descriptor is negative, which covers both a null doorbell and
        // one that got no descriptor.
        pollfd entries[2] = {
            {fd, static_cast<short>(direction == Direction::read ? POLLIN : POLLOUT), 0},
            {interrupt != nullptr ? interrupt->fd().get() : -1, POLLIN, 0},
        };
        // poll takes an int; a wait longer than that is cut here and carried on by the next round.
        const int wait = static_cast<int>(std::min<milliseconds::rep>(left.count(), INT_MAX));
        const int count = ::poll(entries, 2, wait);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        // What has arrived is taken before the doorbell is heeded, so that an exchange whose answer
        // is already in is not thrown away. An error or hang-up is reported by the transfer.
        if (entries[0].revents != 0) return SocketWait::done;
        if (entries[1].fd >= 0 && entries[1].revents != 0) return SocketWait::interrupted;
    }
}

}  // namespace

// Non-blocking mode matters to both sides: a ring must not stall on a full counter, nor a clear on
// one that is zero.
Doorbell::Doorbell() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Doorbell::ring() const {
    if (!fd_) return;
    const std::uint64_t one = 1;
    // A full counter is still readable, which is all a ring has to achieve.
    (void)!::write(fd_.get(), &one, sizeof one);
}

// One read returns the whole count and sets it to zero, so three rings need a single clear.
void Doorbell::clear() const {
    if (!fd_) return;
    std::uint64_t count = 0;
    (void)!::read(fd_.get(), &count, sizeof count);
}

IoResult<LocalSocket> LocalSocket::connect_owned(const std::filesystem::path& path, std::uint32_t owner_uid,
                                                 milliseconds timeout) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The size must stay below that of sun_path so that a zero byte from the initialised structure
    // ends the name. With the 108 bytes Linux gives it, the longest path accepted is 107. An empty
    // path is refused here too.
    if (text.empty() || text.size() >= sizeof address.sun_path)
        return std::unexpected(IoError::custom(IoKind::not_found, "Socket path too long"));
    std::memcpy(address.sun_path, text.data(), text.size());

    struct stat info {};
    // lstat describes the entry itself; stat would follow a link and hide it from the next check.
    if (::lstat(text.c_str(), &info) != 0) return std::unexpected(IoError::from_errno(errno));
    if (S_ISLNK(info.st_mode)) return std::unexpected(IoError::unsafe_path());
    if (!S_ISSOCK(info.st_mode)) return std::unexpected(IoError::custom(IoKind::other, "Not a socket"));
    if (info.st_uid != owner_uid)
        return std::unexpected(IoError::custom(IoKind::permission_denied, "Socket belongs to another user"));

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return std::unexpected(IoError::from_errno(errno));
    int connected = 0;
    do {
        connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) {
        // A full backlog (EAGAIN) is refused at once, like a missing listener.
        if (errno != EINPROGRESS) return std::unexpected(IoError::from_errno(errno));
        // No doorbell is passed, so only the timeout can cut short a connection in progress.
        const auto ready = wait_ready(fd.get(), Direction::write, steady_clock::now() + timeout, nullptr);
        if (!ready) return std::unexpected(ready.error());
        if (*ready != SocketWait::done)
            return std::unexpected(IoError::custom(IoKind::other, "Socket connection timed out"));
        // Readiness says only that the attempt has ended. SO_ERROR holds its outcome, with 0 for
        // success.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return std::unexpected(IoError::from_errno(errno));
        if (error != 0) return std::unexpected(IoError::from_errno(error));
    }

    // The file's owner says who made it; the peer's credentials say who answers now, whatever the
    // path came to name between the look and the connection.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::unexpected(IoError::from_errno(errno));
    if (peer.uid != owner_uid)
        return std::unexpected(
            IoError::custom(IoKind::permission_denied, "Socket peer runs as another user"));
    // Ownership moves to the LocalSocket only after every check has passed; on the earlier returns
    // UniqueFd closes the socket.
    return LocalSocket(std::move(fd));
}

IoResult<SocketTransfer> LocalSocket::read_some(std::span<char> buffer, milliseconds timeout,
                                                const Doorbell* interrupt) const {
    // The deadline is fixed once, so waking up and finding nothing to read does not start the
    // timeout over.
    const auto deadline = steady_clock::now() + timeout;
    while (true) {
        // Receiving before waiting means that data already there is returned even when the timeout
        // is zero or the doorbell has rung.
        const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got >= 0) return SocketTransfer{SocketWait::done, static_cast<std::size_t>(got)};
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(IoError::from_errno(errno));
        const auto ready = wait_ready(fd_.get(), Direction::read, deadline, interrupt);
        if (!ready) return std::unexpected(ready.error());
        if (*ready != SocketWait::done) return SocketTransfer{*ready, 0};
    }
}

IoResult<SocketTransfer> LocalSocket::write_some(std::span<const char> bytes, milliseconds timeout,
                                                 const Doorbell* interrupt) const {
    const auto deadline = steady_clock::now() + timeout;
    while (true) {
        // MSG_NOSIGNAL makes a vanished peer show up as EPIPE instead of raising SIGPIPE. The
        // socket may take only part of the bytes, so the caller must send the rest, going by the
        // returned count.
        const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return SocketTransfer{SocketWait::done, static_cast<std::size_t>(sent)};
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(IoError::from_errno(errno));
        const auto ready = wait_ready(fd_.get(), Direction::write, deadline, interrupt);
        if (!ready) return std::unexpected(ready.error());
        if (*ready != SocketWait::done) return SocketTransfer{*ready, 0};
    }
}

std::uint32_t current_user_id() {
    return static_cast<std::uint32_t>(::getuid());
}

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

}  // namespace pellix::platform

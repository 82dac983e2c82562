/*
 * Creates pipes and reads them, using poll wherever a read would have nothing to return yet.
 * Failures carry the errno of the call that failed, while an interrupted call is either repeated
 * or reported as nothing ready.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/stream.h"

namespace pellix::platform {

IoResult<Pipe> open_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(IoError::from_errno(errno));
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

IoResult<std::size_t> read_stream(const UniqueFd& stream, std::span<char> buffer) {
    while (true) {
        const ssize_t got = ::read(stream.get(), buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(IoError::from_errno(errno));
        // Only a non-blocking stream with no data gets here. The poll has no time-out and its
        // result is not examined: the next read finds out whether there are bytes, an end or an
        // error.
        pollfd wait{stream.get(), POLLIN, 0};
        if (::poll(&wait, 1, -1) < 0 && errno != EINTR) return std::unexpected(IoError::from_errno(errno));
    }
}

IoResult<std::vector<bool>> wait_readable(std::span<const UniqueFd* const> streams,
                                          std::chrono::milliseconds timeout) {
    std::vector<pollfd> entries;
    entries.reserve(streams.size());
    // poll ignores an entry with descriptor -1, so a null stream keeps its place and the indexes
    // of `ready` match those of `streams`.
    for (const UniqueFd* stream : streams)
        entries.push_back(
            pollfd{.fd = stream != nullptr ? stream->get() : -1, .events = POLLIN, .revents = 0});
    // poll takes a negative time-out as "wait for ever", so -5 becomes 0 here.
    const auto wait = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX);
    std::vector<bool> ready(streams.size(), false);
    const int count = ::poll(entries.data(), entries.size(), static_cast<int>(wait));
    if (count < 0) {
        if (errno == EINTR) return ready;
        return std::unexpected(IoError::from_errno(errno));
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        ready[i] = entries[i].fd >= 0 && entries[i].revents != 0;
    return ready;
}

}  // namespace pellix::platform

#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

// Reading the pipes a child process writes to.
namespace pellix::platform {

// The two ends of a pipe, both closed on exec.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// A new pipe. Closing its writing end makes the reading end readable (at its end) for every
// wait_readable on it, which is how one thread wakes others that wait on a stream.
IoResult<Pipe> open_pipe();

// One read from a pipe or another stream, retried when interrupted; 0 once the writer has closed
// its end. A stream opened non-blocking is waited on while it has nothing, so that the call reads
// alike on both kinds.
IoResult<std::size_t> read_stream(const UniqueFd& stream, std::span<char> buffer);

// Waits until at least one of `streams` can be read without blocking (it has bytes, or its writer
// has closed it) or `timeout` passes, and says which can. A null entry is never ready; at the time
// out, or when a signal interrupts the wait, none is.
IoResult<std::vector<bool>> wait_readable(std::span<const UniqueFd* const> streams,
                                          std::chrono::milliseconds timeout);

}  // namespace pellix::platform

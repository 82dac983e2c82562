/*
 * Raises the soft descriptor limit to the hard one and keeps the replaced value in one atomic,
 * from which started_open_file_limit answers. When the limit cannot be read the result is 0, and
 * when the raise is refused it is the unchanged soft limit.
 */
#include "platform/open_files.h"

#include <sys/resource.h>

#include <atomic>

namespace pellix::platform {

namespace {

// The soft limit before the first raise; RLIM_INFINITY while nothing was raised.
std::atomic<rlim_t> g_started{RLIM_INFINITY};

}  // namespace

std::uint64_t raise_open_file_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            // The exchange succeeds only while nothing is stored, so a later raise cannot replace
            // the first value.
            rlim_t unset = RLIM_INFINITY;
            g_started.compare_exchange_strong(unset, limit.rlim_cur);
            return static_cast<std::uint64_t>(raised.rlim_cur);
        }
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::optional<std::uint64_t> started_open_file_limit() {
    const rlim_t started = g_started.load();
    if (started == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::uint64_t>(started);
}

}  // namespace pellix::platform

#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/error.h"
#include "core/runtime.h"

namespace pellix::net {

// How often run_cancellable looks at the operation's cancel flag.
inline constexpr std::chrono::milliseconds kCancelPollInterval{150};

namespace detail {
// A fair coin for the wake-up that finds both the operation finished and the timer due.
bool pick_operation_first();
}  // namespace detail

// Runs `operation` on `pool` and waits for it on the calling thread, looking at `cancel` every
// 150 ms. A flag found set ends the wait with the cancelled error: the operation is then abandoned —
// its `abandoned` flag is set so that it can stop early, and whatever it still returns is dropped.
// A flag set before the call keeps the operation from ever running. Otherwise the operation's own
// result (value or error) comes back unchanged, even when a cancel arrived after the last tick.
// There is no time-out here: the operation carries its own.
//
// `operation` is called as operation(const core::CancelFlag& abandoned) and returns a core::Result.
// It may outlive this call (until it notices `abandoned`), so it must own what it uses. An exception
// it throws is rethrown here when its result is taken.
template <class Operation>
auto run_cancellable(const core::CancelFlag& cancel, core::ThreadPool& pool, Operation operation,
                     const core::Clock& clock = core::steady_clock())
    -> std::invoke_result_t<Operation&, const core::CancelFlag&> {
    using Output = std::invoke_result_t<Operation&, const core::CancelFlag&>;

    PELLIX_TRY(cancel.check());

    struct Shared {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
        std::optional<Output> output;
        std::exception_ptr failure;
        core::CancelFlag abandoned;
    };
    auto shared = std::make_shared<Shared>();

    // The pool takes copyable tasks; the operation itself is only moved, and goes when the task does.
    auto owned = std::make_shared<Operation>(std::move(operation));
    pool.post([shared, owned = std::move(owned)]() mutable {
        std::optional<Output> output;
        std::exception_ptr failure;
        try {
            output.emplace((*owned)(shared->abandoned));
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(shared->mutex);
        shared->output = std::move(output);
        shared->failure = failure;
        shared->done = true;
        shared->done_cv.notify_all();
    });

    std::unique_lock lock(shared->mutex);
    for (;;) {
        const auto tick = clock.now() + kCancelPollInterval;
        clock.wait_until(lock, shared->done_cv, tick, [&] { return shared->done; });
        const bool done = shared->done;
        const bool ticked = clock.now() >= tick;

        if (done && (!ticked || detail::pick_operation_first())) {
            if (shared->failure) std::rethrow_exception(shared->failure);
            return std::move(*shared->output);
        }
        if (ticked && cancel.is_set()) {
            lock.unlock();
            shared->abandoned.set();
            return std::unexpected(core::cancelled_error());
        }
    }
}

}  // namespace pellix::net

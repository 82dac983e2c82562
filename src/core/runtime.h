#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"

namespace pellix::core {

// The time source of the backend. Production code uses the steady clock; tests hand in a fake one
// and move its time by hand.
class Clock {
  public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;
    virtual time_point now() const = 0;

    // Blocks on `cv` (with `lock` held) until `ready()` holds or now() reaches `deadline`.
    // Returns ready(). Spurious wake-ups are handled here.
    virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            time_point deadline, const std::function<bool()>& ready) const = 0;
};

class SteadyClock final : public Clock {
  public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                    const std::function<bool()>& ready) const override {
        return cv.wait_until(lock, deadline, ready);
    }
};

// The process-wide steady clock.
const Clock& steady_clock();

// One operation's cancel flag. Copies share the flag: the busy mark, the task and the operation
// context of one operation all hold the same one. Setting it wakes every cancellable wait on it.
// It is never cleared.
class CancelFlag {
  public:
    CancelFlag();

    bool is_set() const noexcept { return state_->set.load(std::memory_order_acquire); }
    void set() const;

    // A cancellation point: fails with the cancelled error once the flag is set, so that a caller
    // writes PELLIX_TRY(cancel.check()). An operation that reports its cancellation in words of its
    // own (a sign-in says "Sign-in cancelled") hands in the function that builds its record.
    Result<void> check(BackendError (*cancelled)() = cancelled_error) const {
        if (is_set()) return std::unexpected(cancelled());
        return {};
    }

    // Waits until the flag is set or `deadline` passes on `clock`. True when the flag is set.
    bool wait_until(Clock::time_point deadline, const Clock& clock = steady_clock()) const;
    bool wait_for(Clock::duration timeout, const Clock& clock = steady_clock()) const {
        return wait_until(clock.now() + timeout, clock);
    }

    bool same_as(const CancelFlag& other) const noexcept { return state_ == other.state_; }

  private:
    struct State {
        std::atomic<bool> set{false};
        mutable std::mutex mutex;
        mutable std::condition_variable cv;
    };
    std::shared_ptr<State> state_;
};

// A pool of threads that grows on demand up to `max_threads`: a task that finds no idle thread
// starts a new one while the bound allows, so long tasks do not starve short ones. Idle threads
// beyond the first few leave after a while. The destructor finishes the queued tasks and joins.
class ThreadPool {
  public:
    ThreadPool(std::string name, std::size_t max_threads,
               std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> task);

    // Runs `drain` on the calling thread and on up to `helpers` threads of this pool beside it, and
    // returns once the caller's run and every helper run that began have returned. `drain` takes
    // shared work until none is left, so that any number of runs finishes all of it: a helper that
    // the pool has not started by the time the caller's run returns never runs, and the caller
    // never waits for one. So the call is safe on a thread of this very pool, even a full one.
    void share_work(std::size_t helpers, const std::function<void()>& drain);

    // Runs `f` on the pool; the future yields its result (or rethrows what it threw).
    template <class F>
    auto spawn(F f) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto packaged = std::make_shared<std::packaged_task<R()>>(std::move(f));
        auto future = packaged->get_future();
        post([packaged] { (*packaged)(); });
        return future;
    }

    std::size_t thread_count() const;
    const std::string& name() const { return name_; }

  private:
    void worker_loop();

    std::string name_;
    std::size_t max_threads_;
    std::chrono::milliseconds idle_timeout_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> finished_;
    std::size_t live_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// The two pools of the backend: workers for command bodies and background tasks, and the blocking
// pool for hashing, copying and archive work. Its end waits for every task on them.
struct Runtime {
    ThreadPool workers{"worker", 64};
    ThreadPool blocking{"blocking", 32};
};

// The pools of a backend built without pools of its own (tests of a single module). They end with
// the process.
Runtime& process_runtime();

}  // namespace pellix::core

#include "core/runtime.h"

#include <algorithm>

namespace pellix::core {

const Clock& steady_clock() {
    static const SteadyClock clock;
    return clock;
}

Runtime& process_runtime() {
    static Runtime runtime;
    return runtime;
}

CancelFlag::CancelFlag() : state_(std::make_shared<State>()) {}

void CancelFlag::set() const {
    {
        std::lock_guard lock(state_->mutex);
        state_->set.store(true, std::memory_order_release);
    }
    state_->cv.notify_all();
}

bool CancelFlag::wait_until(Clock::time_point deadline, const Clock& clock) const {
    std::unique_lock lock(state_->mutex);
    return clock.wait_until(lock, state_->cv, deadline, [this] { return is_set(); });
}

ThreadPool::ThreadPool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : name_(std::move(name)),
      max_threads_(std::max<std::size_t>(1, max_threads)),
      idle_timeout_(idle_timeout) {}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

void ThreadPool::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // Threads that left on their idle timeout are joined here, outside their own loop.
    if (!finished_.empty()) {
        for (auto& thread : threads_) {
            if (std::find(finished_.begin(), finished_.end(), thread.get_id()) != finished_.end())
                thread.join();
        }
        std::erase_if(threads_, [](const std::thread& t) { return !t.joinable(); });
        finished_.clear();
    }
    if (idle_ < queue_.size() && live_ < max_threads_) {
        ++live_;
        threads_.emplace_back([this] { worker_loop(); });
    } else {
        cv_.notify_one();
    }
}

void ThreadPool::share_work(std::size_t helpers, const std::function<void()>& drain) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable idle;
        const std::function<void()>* drain = nullptr;
        std::size_t running = 0;
        bool closed = false;
    };
    auto shared = std::make_shared<Shared>();
    shared->drain = &drain;
    // However the caller's run ends, no helper starts on `drain` after it, and the helpers that did
    // have returned before `drain` and what it works on go.
    struct Close {
        Shared& shared;
        ~Close() {
            std::unique_lock lock(shared.mutex);
            shared.closed = true;
            shared.idle.wait(lock, [this] { return shared.running == 0; });
        }
    } close{*shared};
    for (std::size_t i = 0; i < helpers; ++i) {
        post([shared] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->closed) return;
                ++shared->running;
            }
            (*shared->drain)();
            std::lock_guard lock(shared->mutex);
            --shared->running;
            shared->idle.notify_all();
        });
    }
    drain();
}

std::size_t ThreadPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return live_;
}

void ThreadPool::worker_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        const bool woke = cv_.wait_for(lock, idle_timeout_, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) {
            // Keep a couple of threads around; the rest leave when the pool has been quiet a while.
            if (stopping_ || (!woke && live_ > 2)) {
                --live_;
                if (!stopping_) finished_.push_back(std::this_thread::get_id());
                return;
            }
            continue;
        }
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        // What the task holds (the last reference to a backend, say) goes before the lock is taken.
        task = nullptr;
        lock.lock();
    }
}

}  // namespace pellix::core

#pragma once

#include <atomic>
#include <chrono>

#include "core/runtime.h"

namespace pellix::testing {

// A clock that moves only when the test moves it. Waits on it re-check the fake time every
// millisecond of real time, so advance() releases them promptly.
class FakeClock final : public core::Clock {
  public:
    time_point now() const override { return time_point(duration(now_.load())); }

    void advance(duration by) { now_.fetch_add(by.count()); }

    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                    const std::function<bool()>& ready) const override {
        while (!ready()) {
            if (now() >= deadline) return false;
            cv.wait_for(lock, std::chrono::milliseconds(1));
        }
        return true;
    }

  private:
    std::atomic<duration::rep> now_{duration(std::chrono::hours(1)).count()};
};

}  // namespace pellix::testing

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/events.h"

namespace pellix::testing {

struct RecordedEvent {
    std::string name;
    std::string payload;
    nlohmann::json json() const { return nlohmann::json::parse(payload); }
};

// Keeps every event in the order it arrived; safe to emit into from any thread. Tests wait for the
// events of work running on other threads with wait_for or wait_until, which wake on every event.
class RecordingEventSink final : public core::EventSink {
  public:
    void emit(std::string_view name, std::string payload) override {
        {
            std::lock_guard lock(mutex_);
            events_.push_back({std::string(name), std::move(payload)});
        }
        arrived_.notify_all();
    }

    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::vector<RecordedEvent> named(std::string_view name) const {
        std::lock_guard lock(mutex_);
        std::vector<RecordedEvent> out;
        for (const auto& event : events_)
            if (event.name == name) out.push_back(event);
        return out;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

    // Waits until `count` events of that name have arrived (counting those already recorded), for
    // at most `timeout`. A failure says how many came and which events were recorded instead.
    ::testing::AssertionResult wait_for(std::string_view name, std::size_t count,
                                        std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        const auto reached = [&] { return count_locked(name) >= count; };
        if (arrived_.wait_for(lock, timeout, reached)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "saw " << count_locked(name) << " of " << count << " \"" << name << "\" events within "
               << timeout.count() << " ms; recorded: " << summary_locked();
    }

    // Waits until `ready` holds for the recorded events, for at most `timeout`; false when it never
    // did. `ready` runs under the sink's lock and must not call the sink.
    template <class Ready>
    bool wait_until(Ready ready, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] { return ready(std::as_const(events_)); });
    }

  private:
    std::size_t count_locked(std::string_view name) const {
        std::size_t n = 0;
        for (const auto& event : events_)
            if (event.name == name) ++n;
        return n;
    }

    // Each name with its count, in the order of first arrival: "instances-changed x2, activity-task x1".
    std::string summary_locked() const {
        std::vector<std::pair<std::string_view, std::size_t>> counts;
        for (const auto& event : events_) {
            auto it = counts.begin();
            while (it != counts.end() && it->first != event.name)
                ++it;
            if (it == counts.end())
                counts.emplace_back(event.name, 1);
            else
                ++it->second;
        }
        if (counts.empty()) return "nothing";
        std::string out;
        for (const auto& [name, n] : counts) {
            if (!out.empty()) out += ", ";
            out += std::string(name) + " x" + std::to_string(n);
        }
        return out;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<RecordedEvent> events_;
};

}  // namespace pellix::testing

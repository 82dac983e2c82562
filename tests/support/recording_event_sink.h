#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/events.h"

namespace pellix::testing {

struct RecordedEvent {
    std::string name;
    std::string payload;
    nlohmann::json json() const { return nlohmann::json::parse(payload); }
};

// Keeps every event in the order it arrived; safe to emit into from any thread.
class RecordingEventSink final : public core::EventSink {
public:
    void emit(std::string_view name, std::string payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(name), std::move(payload)});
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

private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
};

}  // namespace pellix::testing

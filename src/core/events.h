#pragma once

#include <string>
#include <string_view>

namespace pellix::core {

// Where backend events go: the shell forwards them to the interface, tests record them. The payload
// is JSON text, so members keep the order their writer gave them. Never called with a lock held.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view name, std::string payload) = 0;
};

// Drops every event; for callers that run without an interface.
class NullEventSink final : public EventSink {
  public:
    void emit(std::string_view, std::string) override {}
};

}  // namespace pellix::core

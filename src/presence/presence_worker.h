#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/events.h"
#include "core/runtime.h"
#include "presence/activity_builder.h"
#include "presence/discord_ipc.h"
#include "presence/presence_config.h"
#include "presence/presence_state.h"

// The presence worker: one thread that keeps the Discord Rich Presence in step with what the user
// does. It runs a pass every 250 ms and whenever its update signal is given; each pass reads the
// context the interface reported, copies the running games, tasks and instances (one lock at a
// time), builds the activity outside every lock and does all Discord I/O itself, so commands never
// wait for Discord. Connection attempts back off 2, 4, 8, 16, 30, 30, ... s apart; an open
// connection is kept alive with a ping every 15 s without updates.
namespace pellix::presence {

// The real-time limits of the Discord exchanges.
struct PresenceTimings {
    std::chrono::milliseconds connect{3000};    // one whole connection attempt
    std::chrono::milliseconds handshake{2000};  // one socket's handshake within it
    std::chrono::milliseconds exchange{2000};   // one update, clearing update or keep-alive
};

struct PresenceWorkerOptions {
    std::shared_ptr<PresenceState> state;
    // Held weakly: made strong only while a pass copies from it. Once it is gone the worker ends.
    std::weak_ptr<core::Backend> backend;
    // Where "discord-presence-status" goes; null drops it. Must outlive the worker.
    core::EventSink* events = nullptr;
    // The schedule's clock (tick, back-off, throttle, keep-alive); null is the steady clock.
    const core::Clock* clock = nullptr;
    // Unset: the built-in configuration. Without a valid application id the worker never connects
    // and its status stays "disabled".
    std::optional<PresenceConfig> config;
    // Unset: the sockets of the backend's environment and this process's user.
    std::optional<IpcEndpoint> endpoint;
    // Receives each log line (without line break); empty writes "<line>\n" to standard error.
    std::function<void(std::string_view line)> log;
    PresenceTimings timings;
    // The process whose activity is set; 0 is this process.
    std::uint32_t pid = 0;
};

// What Discord last confirmed.
struct SentActivity {
    std::string key;
    nlohmann::json activity;
    ActivityKind kind = ActivityKind::idle;
    core::Clock::time_point sent_at;
};

// The update throttle: an unchanged activity is never sent twice; a new subject, launching and
// playing go out at once; other changes of the same subject after 5 s for downloads, installs,
// updates and repairs, after 1 s otherwise.
bool should_send_activity(const std::optional<SentActivity>& last, const BuiltActivity& candidate,
                          core::Clock::time_point now);

// Stores a changed status, then sends "discord-presence-status" with its text and writes
// "[discord] Disabled|Unavailable|Connected"; an equal status does nothing.
void emit_presence_status(PresenceState& state, PresenceStatus status, core::EventSink* events,
                          const std::function<void(std::string_view)>& log);

// Starts the worker thread at construction. stop() (and the destructor) sets the shutdown flag,
// wakes the worker, which abandons any exchange in flight, clears the presence when a connection
// is still open (within the exchange limit) and ends, and joins it.
class PresenceWorker {
  public:
    explicit PresenceWorker(PresenceWorkerOptions options);
    ~PresenceWorker();
    PresenceWorker(const PresenceWorker&) = delete;
    PresenceWorker& operator=(const PresenceWorker&) = delete;

    void stop();

  private:
    std::shared_ptr<PresenceState> state_;
    std::thread thread_;
};

}  // namespace pellix::presence

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/runtime.h"
#include "platform/local_socket.h"

namespace pellix::core {
class Backend;
}  // namespace pellix::core

namespace pellix::presence {

enum class ViewKind : std::uint8_t {
    idle = 0,
    home = 1,
    discover = 2,
    project = 3,
    library = 4,
    settings = 5,
    error = 6
};
enum class PresenceLocale : std::uint8_t { ru = 0, en = 1 };

// The page part of the presence context, as the interface reports it.
struct View {
    ViewKind kind = ViewKind::idle;
    PresenceLocale locale = PresenceLocale::en;
    std::string projectName;
    std::string provider;
    std::string category;

    bool operator==(const View&) const = default;
};

// What the user allows the presence to show.
struct Preferences {
    bool enabled = true;
    bool instanceNames = true;
    bool projectNames = true;
    bool downloads = true;
    bool currentPage = true;

    bool operator==(const Preferences&) const = default;
};

struct PresenceContext {
    View view;
    Preferences preferences;

    bool operator==(const PresenceContext&) const = default;
};

// The worker's connection status: 0 disabled, 1 unavailable, anything else connected.
using PresenceStatus = std::uint8_t;
inline constexpr PresenceStatus kPresenceDisabled = 0;
inline constexpr PresenceStatus kPresenceUnavailable = 1;
inline constexpr PresenceStatus kPresenceConnected = 2;

// A wake-up that keeps at most one pending signal: a signal given while nobody waits is remembered
// until the next wait, and several such signals count as one. Signalling never blocks. A pending
// signal also rings the doorbell, so that socket waits can race it.
class WakeSignal {
  public:
    void notify();
    // Waits until a signal is pending or the timeout passes; consumes the signal. True when signalled.
    bool wait_for(std::chrono::milliseconds timeout);
    // The same, until `deadline` on `clock`.
    bool wait_until(const core::Clock& clock, core::Clock::time_point deadline);
    // Consumes a pending signal without waiting. True when one was pending.
    bool take();
    // Rings while a signal is pending.
    const platform::Doorbell& doorbell() const { return doorbell_; }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool pending_ = false;
    platform::Doorbell doorbell_;
};

// The shared record of the presence worker. It starts with no context and status "disabled".
struct PresenceState {
    std::mutex context_mutex;
    std::optional<PresenceContext> context;  // guarded by context_mutex
    WakeSignal update_signal;
    WakeSignal preference_signal;
    std::mutex status_mutex;
    PresenceStatus status = kPresenceDisabled;  // guarded by status_mutex; written by the worker only
    std::atomic<bool> shutdown{false};
};

// The backend's presence state, made on first use. From then on every task start, cancel request and
// end, and every game start and exit, wakes its update signal.
std::shared_ptr<PresenceState> presence_state(core::Backend& backend);

// Drops control characters (U+0000-U+001F, U+007F-U+009F), trims white space at both ends and cuts
// the text to at most `limit` bytes on a character boundary, ending it with "…" when cut.
std::string clean_presence_text(std::string_view text, std::size_t limit);

// Cleans the texts, stores the context and wakes the worker (the preference signal too when a flag
// changed). Cannot fail.
void store_presence_context(PresenceState& state, PresenceContext context);
void store_presence_context(PresenceState& state, View view, Preferences preferences);

PresenceStatus read_presence_status(PresenceState& state);
// "disabled", "unavailable" or "connected".
std::string_view presence_status_text(PresenceStatus status);

}  // namespace pellix::presence

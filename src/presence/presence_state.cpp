/*
 * Carries presence data between the callers that report it and the thread that acts on it.
 * store_presence_context cleans the texts, replaces the context under its mutex and then raises
 * the signals, so a woken reader finds the new value. The status is read back under a separate
 * mutex. WakeSignal ties a flag, a condition variable and a doorbell together, so that a waiting
 * thread and a socket wait can both notice one signal.
 */
#include "presence/presence_state.h"

#include <utility>

#include "core/backend.h"
#include "core/utf8.h"

namespace pellix::presence {

namespace {

bool is_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

void WakeSignal::notify() {
    {
        // The flag and the doorbell change under one lock, so they cannot drift apart when a
        // notify meets a wait or a take on another thread.
        std::lock_guard lock(mutex_);
        pending_ = true;
        doorbell_.ring();
    }
    cv_.notify_all();
}

bool WakeSignal::wait_for(std::chrono::milliseconds timeout) {
    return wait_until(core::steady_clock(), core::steady_clock().now() + timeout);
}

bool WakeSignal::wait_until(const core::Clock& clock, core::Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // The predicate makes a signal given before the wait return at once, and keeps a spurious
    // wake-up from counting as a signal.
    const bool signalled = clock.wait_until(lock, cv_, deadline, [this] { return pending_; });
    if (signalled) doorbell_.clear();
    pending_ = false;
    return signalled;
}

bool WakeSignal::take() {
    std::lock_guard lock(mutex_);
    if (pending_) doorbell_.clear();
    return std::exchange(pending_, false);
}

std::shared_ptr<PresenceState> presence_state(core::Backend& backend) {
    return backend.extension<PresenceState>([&backend] {
        auto state = std::make_shared<PresenceState>();
        // The callback holds the state weakly, so it does not keep it alive; once the state is
        // gone, an activity change does nothing.
        backend.watch_activity([weak = std::weak_ptr<PresenceState>(state)] {
            if (const auto shared = weak.lock()) shared->update_signal.notify();
        });
        return state;
    });
}

std::string clean_presence_text(std::string_view text, std::size_t limit) {
    // Drop control characters, remembering where each kept character starts and whether it is a space.
    std::string kept;
    kept.reserve(text.size());
    // Both offsets count bytes in kept, not in text, because dropped control characters shift the
    // two apart.
    std::size_t first_non_space = std::string::npos;
    std::size_t end_non_space = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        // The text comes from JSON strings, which are well formed; a stray byte would be kept as it is.
        const std::optional<char32_t> decoded = core::utf8_next_code_point(text, pos);
        if (!decoded) ++pos;
        const char32_t c = decoded.value_or(U'\uFFFD');
        if (is_control(c)) continue;
        const std::size_t at = kept.size();
        kept.append(text.substr(start, pos - start));
        if (!core::is_unicode_white_space(c)) {
            if (first_non_space == std::string::npos) first_non_space = at;
            end_non_space = kept.size();
        }
    }
    if (first_non_space == std::string::npos) return {};
    std::string trimmed = kept.substr(first_non_space, end_non_space - first_non_space);
    if (trimmed.size() <= limit) return trimmed;

    constexpr std::string_view kEllipsis = "\u2026";
    // Leaves room for the three bytes of the ellipsis, then steps back off continuation bytes.
    // With limit 24 and fifteen two-byte letters (30 bytes), cut starts at 21, inside the eleventh
    // letter, and moves to 20; the result is ten letters plus the ellipsis, 23 bytes.
    std::size_t cut = limit >= kEllipsis.size() ? limit - kEllipsis.size() : 0;
    while (cut > 0 && (static_cast<unsigned char>(trimmed[cut]) & 0xC0) == 0x80)
        --cut;
    trimmed.resize(cut);
    trimmed.append(kEllipsis);
    return trimmed;
}

void store_presence_context(PresenceState& state, PresenceContext context) {
    context.view.projectName = clean_presence_text(context.view.projectName, 256);
    context.view.provider = clean_presence_text(context.view.provider, 24);
    context.view.category = clean_presence_text(context.view.category, 24);

    bool preferences_changed = false;
    {
        std::lock_guard lock(state.context_mutex);
        // Compared before the old context is overwritten. The first context has no predecessor, so
        // it raises just the update signal.
        if (state.context) preferences_changed = state.context->preferences != context.preferences;
        state.context = std::move(context);
    }
    if (preferences_changed) state.preference_signal.notify();
    state.update_signal.notify();
}

void store_presence_context(PresenceState& state, View view, Preferences preferences) {
    store_presence_context(state, PresenceContext{std::move(view), preferences});
}

PresenceStatus read_presence_status(PresenceState& state) {
    std::lock_guard lock(state.status_mutex);
    return state.status;
}

std::string_view presence_status_text(PresenceStatus status) {
    if (status == kPresenceDisabled) return "disabled";
    if (status == kPresenceUnavailable) return "unavailable";
    return "connected";
}

}  // namespace pellix::presence

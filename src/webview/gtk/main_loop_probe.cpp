/*
 * Arms a repeating GLib timeout whose callback, like stop() itself, goes through tick(), where the
 * running maximum is updated.
 */
#include "webview/gtk/main_loop_probe.h"

#include <algorithm>

#include <glib.h>

namespace pellix::webview::gtk {

using Clock = std::chrono::steady_clock;

struct MainLoopProbe::State {
    std::chrono::milliseconds interval;
    guint source = 0;
    Clock::time_point last_tick;
    Clock::duration longest{};

    void tick() {
        const Clock::time_point now = Clock::now();
        // The interval is not subtracted, so an idle loop probed at 10 ms reads about 10 ms, not
        // zero.
        longest = std::max(longest, now - last_tick);
        last_tick = now;
    }
};

MainLoopProbe::MainLoopProbe(std::chrono::milliseconds interval) : state_(std::make_unique<State>()) {
    state_->interval = interval;
}

// The timeout holds a raw pointer to the state, so it has to be removed before the state is freed.
MainLoopProbe::~MainLoopProbe() {
    (void)stop();
}

void MainLoopProbe::start() {
    (void)stop();
    state_->longest = Clock::duration::zero();
    state_->last_tick = Clock::now();
    state_->source = g_timeout_add(
        static_cast<guint>(state_->interval.count()),
        [](gpointer data) -> gboolean {
            static_cast<State*>(data)->tick();
            return G_SOURCE_CONTINUE;
        },
        state_.get());
}

Clock::duration MainLoopProbe::stop() {
    // A repeated stop() returns the earlier result, without the time since.
    if (state_->source == 0) return state_->longest;
    g_source_remove(state_->source);
    state_->source = 0;
    state_->tick();
    return state_->longest;
}

}  // namespace pellix::webview::gtk

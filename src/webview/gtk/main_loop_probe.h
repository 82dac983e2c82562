#pragma once

#include <chrono>
#include <memory>

// How long the window's main loop goes without getting round to a timer: a GLib timeout source on
// the default main context ticks at a short interval while the probe runs, and the probe keeps the
// longest time between two ticks. A loop blocked by work on its own thread shows as one long gap.
// UI thread only. The test builds use it to check that commands leave the window responsive.
namespace pellix::webview::gtk {

class MainLoopProbe {
  public:
    explicit MainLoopProbe(std::chrono::milliseconds interval);
    ~MainLoopProbe();
    MainLoopProbe(const MainLoopProbe&) = delete;
    MainLoopProbe& operator=(const MainLoopProbe&) = delete;

    // Starts ticking (again), forgetting the gaps seen before.
    void start();
    // Stops ticking and answers the longest gap since start(), the time since the last tick
    // included: a loop that is blocked right up to stop() has not ticked for all of that time.
    std::chrono::steady_clock::duration stop();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace pellix::webview::gtk

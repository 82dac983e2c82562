#pragma once

#include <atomic>

namespace pellix::platform {

// The slot of a seam for tests only: a function that a test installs for the whole process, so
// that the real code stops, fails or is replaced at a chosen step; nothing is installed in
// production. `Hook` is a plain function pointer. Its target never changes, so the slot needs no
// ordering beyond the atomic itself: a test installs the hook before it starts the operation.
template <class Hook>
class TestHook {
  public:
    // nullptr removes the hook.
    void set(Hook hook) { hook_.store(hook, std::memory_order_relaxed); }
    // The installed hook, or nullptr.
    Hook get() const { return hook_.load(std::memory_order_relaxed); }

  private:
    std::atomic<Hook> hook_{nullptr};
};

}  // namespace pellix::platform

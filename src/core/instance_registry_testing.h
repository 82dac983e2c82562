#pragma once

#include "platform/test_hook.h"

// A seam for tests only: holds a listing of the instances between its scan of the roots, which runs
// without the state lock, and its merge into the catalogue, so that a test can save an instance
// meanwhile. Not for production use.
namespace pellix::core::instance_registry_testing {

// Called by list_instances once every root is scanned and before it takes the state lock.
using ScannedHook = void (*)();

inline constinit platform::TestHook<ScannedHook> scanned_hook;
// Installs the hook for the whole process; nullptr removes it.
inline void set_scanned_hook(ScannedHook hook) {
    scanned_hook.set(hook);
}

}  // namespace pellix::core::instance_registry_testing

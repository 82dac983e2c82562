#pragma once

#include "platform/io_error.h"
#include "platform/test_hook.h"

// A seam for tests only: lets a test fail an atomic write (or copy) at a chosen step, to prove that
// every failure path keeps the old content and leaves no temporary file behind.
namespace pellix::core::files_testing {

enum class AtomicStep {
    temp_created,   // the temporary file exists and is empty
    written,        // every byte is in the temporary file
    synced,         // the data is on the disk and the file is closed
    before_rename,  // the destination was examined; the rename comes next
};

// Called at each step; an error it returns fails the operation there as a system failure would.
using AtomicStepHook = platform::IoResult<void> (*)(AtomicStep step);

inline constinit platform::TestHook<AtomicStepHook> atomic_step_hook;
// Installs the hook for the whole process; nullptr removes it.
inline void set_atomic_step_hook(AtomicStepHook hook) {
    atomic_step_hook.set(hook);
}

}  // namespace pellix::core::files_testing

#pragma once

#include "platform/test_hook.h"

// A seam for tests that stop a commit at a chosen point, as a crash would (a forked child exits
// there). Not for production use.
namespace pellix::core::transaction_testing {

enum class CommitStep {
    flushed,     // the staged copy is on the disk; nothing live has moved yet
    live_moved,  // the live folder is now <journal>/previous; the copy is not in place yet
    swapped,     // the copy is the live folder; the old one is still in <journal>/previous
};

using CommitStepHook = void (*)(CommitStep step);

inline constinit platform::TestHook<CommitStepHook> commit_step_hook;
// Installs the hook for the whole process; nullptr removes it.
inline void set_commit_step_hook(CommitStepHook hook) {
    commit_step_hook.set(hook);
}

}  // namespace pellix::core::transaction_testing

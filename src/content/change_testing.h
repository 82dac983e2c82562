#pragma once

#include <cstddef>

#include "platform/io_error.h"
#include "platform/test_hook.h"

// A seam for tests only: stops or fails a content change at a chosen step, as a crash (a forked
// child exits there) or a system failure would. Not for production use.
namespace pellix::content::change_testing {

enum class ChangeStep {
    journal_written,  // the journal is on the disk; no rename has run
    before_rename,    // rename `index` comes next; the ones before it have run
    before_commit,    // every rename has run; content.json is still the old one
    committed,        // the new content.json is written; the work folder is still there
    before_undo,      // the undo of rename `index` comes next
};

// Called at each step; an error it returns fails the step there.
using ChangeStepHook = platform::IoResult<void> (*)(ChangeStep step, std::size_t index);

inline constinit platform::TestHook<ChangeStepHook> change_step_hook;
// Installs the hook for the whole process; nullptr removes it.
inline void set_change_step_hook(ChangeStepHook hook) {
    change_step_hook.set(hook);
}

}  // namespace pellix::content::change_testing

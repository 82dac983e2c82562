#pragma once

#include "platform/test_hook.h"

// A seam for tests only: holds the storing of a last server between the read of the instance
// record and its write, so that a test can run other work against the instance meanwhile. Not for
// production use.
namespace pellix::launch::server_history_testing {

// Called by record_last_server once instance.json is read and before it is written.
using RecordReadHook = void (*)();

inline constinit platform::TestHook<RecordReadHook> record_read_hook;
// Installs the hook for the whole process; nullptr removes it.
inline void set_record_read_hook(RecordReadHook hook) {
    record_read_hook.set(hook);
}

}  // namespace pellix::launch::server_history_testing

#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/io_error.h"

namespace pellix::platform {

// Runs `body` on a new thread with a stack of at least `stack_bytes` and the name `name` (cut to
// the 15 bytes the system keeps), and waits until it returns. Fails, without running `body`, when
// the system cannot start such a thread.
IoResult<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::string& name,
                                        const std::function<void()>& body);

// Names the calling thread `name` (cut to the 15 bytes the system keeps), as debuggers and the
// system's process listings show it. A name the system refuses leaves the thread as it was.
void name_current_thread(std::string_view name);

}  // namespace pellix::platform

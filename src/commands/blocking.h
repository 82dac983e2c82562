#pragma once

#include <exception>
#include <utility>

#include "core/error.h"
#include "core/runtime.h"

namespace pellix::commands {

// Runs `work` (returning a core::Result) on the blocking pool and waits for it. An error the work
// returns is passed on unchanged; work that ends abnormally (it throws, or the pool cannot take it)
// gives `abnormal`, the command's own fixed error.
template <class Work>
auto run_blocking(core::Runtime& runtime, const core::BackendError& abnormal, Work work)
    -> std::invoke_result_t<Work> {
    try {
        auto future = runtime.blocking.spawn(std::move(work));
        return future.get();
    } catch (...) {
        return std::unexpected(abnormal);
    }
}

}  // namespace pellix::commands

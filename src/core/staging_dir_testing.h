#pragma once

#include <filesystem>

#include "platform/test_hook.h"

// A seam for tests only: holds a folder removal at a chosen point, so that a test can run other
// work against a folder that is being removed. Not for production use.
namespace pellix::core::staging_dir_testing {

// Called by remove_dir_safe once the folder is checked and before anything below it goes.
using RemovalHook = void (*)(const std::filesystem::path& folder);

inline constinit platform::TestHook<RemovalHook> removal_hook;
// Installs the hook for the whole process; nullptr removes it.
inline void set_removal_hook(RemovalHook hook) {
    removal_hook.set(hook);
}

}  // namespace pellix::core::staging_dir_testing

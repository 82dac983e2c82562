/*
 * Creates FIFOs at a given path, readable and writable by their owner at most, and throws on
 * failure.
 */
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace pellix::testing {

inline void make_fifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

}  // namespace pellix::testing

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/shell_services.h"
#include "core/store.h"
#include "platform/test_hook.h"
#include "storage/usage.h"

namespace pellix::core {
class Backend;
}  // namespace pellix::core

namespace pellix::storage {

// Free space kept in reserve beyond the bytes a migration copies.
inline constexpr std::uint64_t kRelocationReserveBytes = 64ull * 1024 * 1024;

// One instance to migrate: where it is, where it goes, and the files it holds.
struct MigrationItem {
    std::string id;
    std::filesystem::path source;
    std::filesystem::path destination;
    std::vector<TreeFile> files;
};

// Makes `target` the folder for new instances. Without `migrate` the old roots stay registered, so
// existing instances stay where they are. With it, every instance is copied into a staging folder in
// the target, each file verified by size and SHA-256, the copies renamed into place and the state
// switched in one save; only then are the sources deleted (those that cannot be go to
// `retained_originals`). Every refusal and failure before the switch leaves the instances and
// settings.json as they were. A target equal to the current folder answers the usage report and
// changes nothing. With a scope, the screenshots folders of the instances are admitted afterwards.
// Result: {path, migrated, retained_originals}. Blocking.
core::Result<nlohmann::json> relocate_storage(core::Backend& backend, core::AssetScope* scope,
                                              std::string_view target, bool migrate);

// Renames each staged folder to its item's destination, in order, recording each in `moved`, then
// changes and saves the persisted state. On failure the in-memory state is put back from
// `previous`, the moved copies are removed and the error returned; the sources are never touched.
core::Result<void> switch_instance_storage(const std::vector<std::filesystem::path>& staged,
                                           const std::vector<MigrationItem>& plan, core::Backend& backend,
                                           const std::filesystem::path& target, bool migrate,
                                           const core::Store& previous,
                                           std::vector<std::filesystem::path>& moved);

}  // namespace pellix::storage

// A seam for tests only: runs around the copy of every migrated file, so that a test can change a
// source file between the scan, the copy and the hashing.
namespace pellix::storage::relocation_testing {

enum class CopyStep { before_copy, after_copy };
using CopyHook = void (*)(CopyStep step, const std::filesystem::path& source);

inline constinit platform::TestHook<CopyHook> copy_hook;
// Installs the hook for the whole process; nullptr removes it.
inline void set_copy_hook(CopyHook hook) {
    copy_hook.set(hook);
}

}  // namespace pellix::storage::relocation_testing

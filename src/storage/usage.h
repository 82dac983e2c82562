#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "platform/io_error.h"

namespace pellix::core {
class Backend;
}  // namespace pellix::core

namespace pellix::storage {

// Proof that the caller holds storage maintenance: while it lives, no busy mark can be taken and no
// second relocation or cache clearing can start. Dropping it clears the flag. Move-only.
class StorageMaintenanceGuard {
  public:
    explicit StorageMaintenanceGuard(core::Backend& backend) : backend_(&backend) {}
    ~StorageMaintenanceGuard();
    StorageMaintenanceGuard(StorageMaintenanceGuard&& other) noexcept
        : backend_(std::exchange(other.backend_, nullptr)) {}
    StorageMaintenanceGuard& operator=(StorageMaintenanceGuard&&) = delete;
    StorageMaintenanceGuard(const StorageMaintenanceGuard&) = delete;
    StorageMaintenanceGuard& operator=(const StorageMaintenanceGuard&) = delete;

  private:
    core::Backend* backend_;
};

// Sets the storage-maintenance flag when no busy mark is held, no game runs and no maintenance runs
// already; else "busy" with `message`. Takes busy_instances, running_games inside it, then sets the
// flag before the busy lock is released, so no mark can slip in between.
core::Result<StorageMaintenanceGuard> claim_storage_maintenance(core::Backend& backend,
                                                                std::string_view message);

// One file of a tree: its path relative to the root ("/" separated) and its size from the listing.
struct TreeFile {
    std::string relative;
    std::uint64_t size = 0;

    bool operator==(const TreeFile&) const = default;
};

// Every file below `root`, in listing order. A link anywhere is refused with "unsafe_path" /
// "An instance contains a symbolic link; migration stopped". Empty folders contribute nothing.
core::Result<std::vector<TreeFile>> check_tree_without_links(const std::filesystem::path& root);

// The bytes of every file below `path`, never following a link (a link counts nothing). A path
// that does not exist counts 0; listing failures are returned.
core::Result<std::uint64_t> dir_size(const std::filesystem::path& path);

// {path, available, free (or null), used, breakdown {instances, cache, java, logs, total}} for the
// managed instances folder; instances on a missing drive are left out. Blocking.
core::Result<nlohmann::json> storage_usage_report(core::Backend& backend);

// Empties the data folder's cache: moves it aside to ".cache-clear-<uuid>", creates a new empty
// cache, then removes the moved tree. Refused before anything moves while storage is busy, when the
// cache overlaps an instance root, or when it holds a link. Blocking.
core::Result<void> clear_download_cache_blocking(core::Backend& backend);

// Component-wise: `inner` equals `outer` or lies below it.
bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The canonical form of a path, or the path itself when it cannot be resolved.
std::filesystem::path canonical_or_plain(const std::filesystem::path& path);

}  // namespace pellix::storage

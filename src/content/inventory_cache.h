#pragma once

// What the inventory remembers about each content file between scans, so that a file whose size,
// modification time and file number have not changed is not hashed again. Kept beside content.json
// in .pellix-content/inventory.json; it is only a hint: a missing or damaged one is an empty cache,
// and a file modified at or after the moment the cache was written is never taken from it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/error.h"
#include "platform/fs.h"

namespace pellix::content {

inline constexpr std::string_view kInventoryCacheFile = ".pellix-content/inventory.json";

struct CachedFile {
    std::uint64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::uint32_t modified_nanoseconds = 0;
    std::uint64_t inode = 0;
    std::string hash;  // SHA-512, lower-case hex
};

class InventoryCache {
  public:
    // Reads the instance folder's cache; anything wrong with it gives an empty cache.
    static InventoryCache read(const std::filesystem::path& instance_folder);

    // The recorded hash of the file at `relative` when `info` still describes the file that was
    // hashed.
    std::optional<std::string> unchanged_hash(const std::string& relative,
                                              const platform::FileInfo& info) const;

  private:
    std::map<std::string, CachedFile, std::less<>> files_;
    // When the cache was written; entries modified at or after it may have changed unseen.
    std::int64_t written_seconds_ = 0;
    std::uint32_t written_nanoseconds_ = 0;
};

// The cache entry for a file just hashed.
CachedFile cached_file(const platform::FileInfo& info, std::string hash);

// Replaces the instance folder's cache with these entries, keyed by relative path.
core::Result<void> write_inventory_cache(const std::filesystem::path& instance_folder,
                                         const std::map<std::string, CachedFile>& files);

}  // namespace pellix::content

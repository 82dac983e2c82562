/*
 * Turns the hashes remembered between scans into a JSON document and back, and decides when a
 * remembered hash may still stand for the file on disk. Reading reports no errors: what cannot be
 * used gives an empty or smaller cache, and the price is hashing those files again. Writing
 * replaces the whole document and does report failure. The cache file's own modification time
 * serves as the moment of writing, which unchanged_hash compares with the recorded times.
 */
#include "content/inventory_cache.h"

#include <tuple>

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/json.h"
#include "core/paths.h"

namespace pellix::content {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One entry as stored: [size, seconds, nanoseconds, file number, hash].
std::optional<CachedFile> read_entry(const json& value) {
    // The order must match the arrays built in write_inventory_cache. An entry of another shape is
    // dropped alone, and the others stay usable.
    if (!value.is_array() || value.size() != 5) return std::nullopt;
    // Only the seconds may be negative, for a file dated before 1970.
    if (!value[0].is_number_unsigned() || !value[1].is_number_integer() || !value[2].is_number_unsigned() ||
        !value[3].is_number_unsigned() || !value[4].is_string())
        return std::nullopt;
    CachedFile file;
    file.size = value[0].get<std::uint64_t>();
    file.modified_seconds = value[1].get<std::int64_t>();
    file.modified_nanoseconds = value[2].get<std::uint32_t>();
    file.inode = value[3].get<std::uint64_t>();
    file.hash = value[4].get<std::string>();
    // SHA-512 has 512 bits, at four bits a hex digit: 128 characters.
    if (file.hash.size() != 128) return std::nullopt;
    return file;
}

}  // namespace

InventoryCache InventoryCache::read(const fs::path& instance_folder) {
    InventoryCache cache;
    const fs::path path = instance_folder / kInventoryCacheFile;
    // Taken before the content is read: if the cache is replaced in between, the older time stays,
    // which can only make unchanged_hash refuse more entries.
    const auto info = platform::path_info(path, platform::FollowLinks::no);
    if (!info || info->kind != platform::EntryKind::regular) return cache;
    const auto bytes = core::read_json_limited(path);
    if (!bytes) return cache;
    auto document = core::parse_json_strict(*bytes, {.record_positions = false});
    if (!document || !document->value().is_object()) return cache;
    const auto files = document->value().find("files");
    if (files == document->value().end() || !files->is_object()) return cache;
    for (const auto& [relative, value] : files->items())
        if (auto entry = read_entry(value)) cache.files_.emplace(relative, std::move(*entry));
    cache.written_seconds_ = info->modified_seconds;
    cache.written_nanoseconds_ = info->modified_nanoseconds;
    return cache;
}

std::optional<std::string> InventoryCache::unchanged_hash(const std::string& relative,
                                                          const platform::FileInfo& info) const {
    const auto found = files_.find(relative);
    if (found == files_.end()) return std::nullopt;
    const CachedFile& file = found->second;
    // Tested for equality, not order, so a file put back with an older time counts as changed too.
    if (file.size != info.size || file.modified_seconds != info.modified_seconds ||
        file.modified_nanoseconds != info.modified_nanoseconds || file.inode != info.inode)
        return std::nullopt;
    // A change within the clock tick of the last hashing would leave the time as it was.
    if (std::tie(file.modified_seconds, file.modified_nanoseconds) >=
        std::tie(written_seconds_, written_nanoseconds_))
        return std::nullopt;
    // With a cache written at 100 s 500 ns, an entry modified at 100 s 499 ns gets here, one at
    // 100 s 500 ns does not.
    return file.hash;
}

CachedFile cached_file(const platform::FileInfo& info, std::string hash) {
    return CachedFile{
        .size = info.size,
        .modified_seconds = info.modified_seconds,
        .modified_nanoseconds = info.modified_nanoseconds,
        .inode = info.inode,
        .hash = std::move(hash),
    };
}

core::Result<void> write_inventory_cache(const fs::path& instance_folder,
                                         const std::map<std::string, CachedFile>& files) {
    json entries = json::object();
    for (const auto& [relative, file] : files)
        entries[relative] =
            json::array({file.size, file.modified_seconds, file.modified_nanoseconds, file.inode, file.hash});
    const fs::path path = instance_folder / kInventoryCacheFile;
    PELLIX_TRY(core::create_dir_safe(path.parent_path()));
    std::string text;
    try {
        // The strict handler throws on a path that is not valid UTF-8, so the write fails instead
        // of storing an altered key.
        text = json{{"files", std::move(entries)}}.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception& error) {
        return std::unexpected(core::json_error_to_backend(error.what()));
    }
    PELLIX_TRY(core::write_file_atomic(path, text));
    return {};
}

}  // namespace pellix::content

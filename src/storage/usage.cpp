/*
 * Measures the storage that instances, cache, Java and logs occupy, and empties the download cache
 * under an exclusive claim. The claim is a guard object built on state shared through the backend:
 * the busy marks, the running games and one maintenance flag. The usage report takes no claim, so
 * its figures can shift while files change. Clearing follows a fixed order of claim, overlap
 * check, link check, rename, recreate and delete, so each refusal comes before the first change on
 * disk. Tree walks go through a folder descriptor opened without following a link at its end.
 */
#include "storage/usage.h"

#include <cerrno>
#include <limits>
#include <optional>

#include "core/backend.h"
#include "core/files.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "core/staging_dir.h"
#include "core/uuid.h"
#include "platform/disk_space.h"
#include "platform/fs.h"
#include "platform/unique_fd.h"

namespace pellix::storage {
namespace fs = std::filesystem;
using core::Backend;
using core::BackendError;
using core::check_safe_path;
using core::CheckedPath;
using core::from_io;
using core::Instance;
using core::io_error_to_backend;
using core::new_uuid_v4;
using core::remove_dir_safe;
using core::rename_checked;
using core::Result;
using core::validate_relative_path;
using platform::IoError;
using platform::IoResult;
using platform::UniqueFd;

namespace {

constexpr std::string_view kCacheStagingPrefix = ".cache-clear-";

BackendError link_in_tree_error() {
    return BackendError(core::codes::kUnsafePath, "An instance contains a symbolic link; migration stopped");
}

// Clamps at the largest value instead of wrapping. Comparing `a` with `max - b` avoids the
// overflow that testing `a + b` would itself cause: with b = 10, any a above max - 10 gives max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    return a > max - b ? max : a + b;
}

// Either failure, opening the folder or querying it, gives nullopt, which the usage report shows
// as a null `free` rather than failing as a whole.
std::optional<std::uint64_t> free_bytes(const fs::path& folder) {
    const auto fd = platform::open_folder_path(folder, platform::FollowLinks::yes);
    if (!fd) return std::nullopt;
    auto free = platform::free_space(*fd);
    if (!free) return std::nullopt;
    return *free;
}

}  // namespace

// A moved-from guard holds null, so the flag is cleared once, by the guard that ended up with the
// claim.
StorageMaintenanceGuard::~StorageMaintenanceGuard() {
    if (backend_ != nullptr) backend_->storage_maintenance.store(false);
}

Result<StorageMaintenanceGuard> claim_storage_maintenance(Backend& backend, std::string_view message) {
    const BackendError busy(core::codes::kBusy, message);
    // Held until the function returns, so the flag is set while the list of marks is still known
    // to be empty. The lock order is busy_instances, then running_games; taking them the other way
    // round elsewhere could deadlock.
    auto marks = backend.busy_instances.lock();
    if (!marks->empty()) return std::unexpected(busy);
    {
        auto games = backend.running_games.lock();
        if (!games->empty()) return std::unexpected(busy);
    }
    bool expected = false;
    // The exchange fails when the flag is already true, so of two competing callers one gets the
    // guard and the other gets "busy".
    if (!backend.storage_maintenance.compare_exchange_strong(expected, true)) return std::unexpected(busy);
    return StorageMaintenanceGuard(backend);
}

// Comparing whole components keeps "/data/cache2" from counting as inside "/data/cache", which a
// plain text prefix test would accept. The test is lexical, so callers resolve links first.
bool path_within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin(), ie = inner.end();
    for (auto o = outer.begin(); o != outer.end(); ++o) {
        if (o->empty()) continue;  // a trailing separator
        while (i != ie && i->empty())
            ++i;
        if (i == ie || *i != *o) return false;
        ++i;
    }
    return true;
}

fs::path canonical_or_plain(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    return ec ? path : canonical;
}

Result<std::vector<TreeFile>> check_tree_without_links(const fs::path& root) {
    const UniqueFd folder = PELLIX_TRY(platform::open_folder_path(root, platform::FollowLinks::no));
    std::vector<TreeFile> files;
    std::optional<BackendError> link_found;
    // The visitor can only answer whether to go on, so the refusal is carried out in `link_found`
    // and turned into an error after the walk.
    PELLIX_TRY(platform::walk_tree(folder, [&](const platform::TreeEntry& entry) {
        if (entry.info.kind == platform::EntryKind::link) {
            link_found = link_in_tree_error();
            return false;
        }
        files.push_back({entry.relative, entry.info.size});
        return true;
    }));
    if (link_found) return std::unexpected(std::move(*link_found));
    return files;
}

Result<std::uint64_t> dir_size(const fs::path& path) {
    // Following links here makes a dangling link count 0, like a missing path. The second query
    // does not follow, so a link to an existing folder is recognised and counts 0 too.
    if (!platform::path_info(path, platform::FollowLinks::yes)) return std::uint64_t{0};
    const platform::FileInfo info = PELLIX_TRY(platform::path_info(path, platform::FollowLinks::no));
    if (info.kind == platform::EntryKind::link) return std::uint64_t{0};
    const UniqueFd folder = PELLIX_TRY(platform::open_folder_path(path, platform::FollowLinks::no));
    std::uint64_t total = 0;
    PELLIX_TRY(platform::walk_tree(folder, [&](const platform::TreeEntry& entry) {
        if (entry.info.kind != platform::EntryKind::link) total = saturating_add(total, entry.info.size);
        return true;
    }));
    return total;
}

Result<nlohmann::json> storage_usage_report(Backend& backend) {
    const fs::path folder = instances_root(backend);
    const std::optional<std::uint64_t> free = free_bytes(folder);
    const std::vector<Instance> instances = PELLIX_TRY(list_instances(backend));

    std::uint64_t used = 0;
    std::uint64_t instance_logs = 0;
    for (const Instance& instance : instances) {
        // Skipped before its folder is measured, so the instance adds to neither `used` nor the
        // logs.
        if (instance.status == "unavailable") continue;
        const fs::path directory(instance.directory);
        used = saturating_add(used, PELLIX_TRY(dir_size(directory)));
        // These bytes are already part of `used`; they are measured again so that the breakdown
        // can move them from instances to logs.
        instance_logs = saturating_add(instance_logs, PELLIX_TRY(dir_size(directory / "logs")));
    }
    const std::uint64_t cache = PELLIX_TRY(dir_size(backend.data_dir / "cache"));
    const std::uint64_t java = PELLIX_TRY(dir_size(backend.data_dir / "java"));
    const std::uint64_t data_logs = PELLIX_TRY(dir_size(backend.data_dir / "logs"));

    std::error_code ec;
    const bool available = fs::is_directory(fs::status(folder, ec)) && !ec;
    // Each byte is counted in one category. With used = 100, instance logs = 30 and data logs = 5,
    // instances shows 70 and logs 35, while the total adds 100 and 5 to cache and java. The
    // subtraction is guarded because the two sizes come from separate walks and the unsigned
    // result would otherwise wrap.
    nlohmann::json breakdown = {
        {"instances", used > instance_logs ? used - instance_logs : 0},
        {"cache", cache},
        {"java", java},
        {"logs", saturating_add(data_logs, instance_logs)},
        {"total", saturating_add(saturating_add(used, cache), saturating_add(java, data_logs))},
    };
    return nlohmann::json{
        {"path", folder.string()},
        {"available", available},
        {"free", free ? nlohmann::json(*free) : nlohmann::json(nullptr)},
        {"used", used},
        {"breakdown", std::move(breakdown)},
    };
}

Result<void> clear_download_cache_blocking(Backend& backend) {
    // Lives to the end of the function, so the claim also covers the deletion of the moved tree.
    const StorageMaintenanceGuard claim = PELLIX_TRY(claim_storage_maintenance(
        backend, "Stop Minecraft and finish active operations before clearing cache"));
    const fs::path cache = PELLIX_TRY(validate_relative_path(backend.data_dir, "cache"));
    std::error_code ec;
    // Resolved so that the overlap test compares real locations. A cache folder that does not
    // exist fails here, and nothing has been changed.
    const fs::path canonical = fs::canonical(cache, ec);
    if (ec) return std::unexpected(io_error_to_backend(IoError::from_errno(ec.value())));

    // Tested in both directions: a cache inside a root and a root inside the cache would each put
    // instance files at risk.
    for (const fs::path& root : instance_roots(backend)) {
        const fs::path resolved = canonical_or_plain(root);
        if (path_within(canonical, resolved) || path_within(resolved, canonical))
            return std::unexpected(
                BackendError(core::codes::kUnsafePath,
                             "Cache overlaps registered instance storage; no files were removed"));
    }
    PELLIX_TRY(check_tree_without_links(canonical));

    // A sibling of the cache under a fresh name, so leftovers of an earlier clearing cannot
    // collide with it.
    const fs::path staging = backend.data_dir / (std::string(kCacheStagingPrefix) + new_uuid_v4());
    PELLIX_TRY(rename_checked(cache, staging));
    // Wrapped in a lambda so that a failing PELLIX_TRY returns into `recreated` and reaches the
    // rollback below, instead of leaving the function with the cache still moved aside.
    auto recreated = [&]() -> IoResult<void> {
        const CheckedPath checked = PELLIX_TRY(check_safe_path(cache, false));
        return platform::make_folder_at(checked.folder, checked.name);
    }();
    // Puts the old cache back as far as possible; the error reported is the one from creating the
    // folder, not from this rename.
    if (!recreated) {
        (void)rename_checked(staging, cache);
        return std::unexpected(io_error_to_backend(recreated.error()));
    }
    // A failure here is returned even though the new empty cache is already in place.
    return from_io(remove_dir_safe(staging));
}

}  // namespace pellix::storage

/*
 * Moves the instance storage to another folder, either copying every instance there or only making
 * the folder the place for new ones. The work runs in phases: check the target, plan and size the
 * copies, copy and verify into staging folders inside the target, then switch by renaming them and
 * saving the store. Until the switch succeeds the originals stay untouched and a failure removes
 * what was copied; afterwards the originals are deleted, and one that cannot be deleted is
 * reported, not treated as an error. The plan and the list of staging folders run in parallel by
 * index.
 */
#include "storage/relocation.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "core/backend.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/instance.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "core/staging_dir.h"
#include "core/uuid.h"
#include "platform/disk_space.h"
#include "platform/fs.h"
#include "platform/known_folders.h"

namespace pellix::storage {
namespace fs = std::filesystem;
using core::AssetScope;
using core::Backend;
using core::BackendError;
using core::check_safe_path;
using core::CheckedPath;
using core::copy_file_atomic;
using core::create_dir_safe;
using core::from_io;
using core::hash_file_safe;
using core::Instance;
using core::io_error_to_backend;
using core::kInstanceFileName;
using core::new_uuid_v4;
using core::open_dir_no_follow;
using core::remove_dir_safe;
using core::rename_checked;
using core::Result;
using core::same_root;
using core::save_instance_file;
using core::save_store;
using core::Store;
using core::validate_relative_path;
using platform::exists_following_links;
using platform::IoError;
using platform::IoResult;

namespace {

constexpr std::string_view kWriteTestPrefix = ".pellix-write-test-";
constexpr std::string_view kMigrationPrefix = ".migration-";
constexpr std::array<std::string_view, 5> kInternalFolders = {"cache", "java", "logs", "temp", "wallpapers"};

// Does nothing unless a hook is set; the hook runs around the copy of each file, so that a source
// can be changed at a known moment.
void run_copy_hook(relocation_testing::CopyStep step, const fs::path& source) {
    if (auto hook = relocation_testing::copy_hook.get()) hook(step, source);
}

BackendError checksum_error() {
    return BackendError(core::codes::kChecksum,
                        "Storage migration verification failed. Original instances remain usable.");
}

// Lexically normal, without a trailing separator; relative paths and the root itself are refused.
Result<fs::path> dedicated_folder(std::string_view text) {
    // "/data/games/" keeps its trailing separator when normalised and has no file name, so its
    // parent, "/data/games", is taken. "/" has no relative part, is left alone and is refused by
    // the next test.
    fs::path path = fs::path(text).lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    if (!path.is_absolute() || !path.has_relative_path())
        return std::unexpected(
            BackendError(core::codes::kStoragePath, "Choose a dedicated absolute folder, not a drive root"));
    return path;
}

// The target and every ancestor that exists must be real folders, not links.
Result<void> refuse_linked_ancestors(const fs::path& target) {
    // Climbs until a path is its own parent, which is the root. A component that does not exist
    // yet gives no info and is passed over, so a target still to be created can be checked.
    for (fs::path at = target;; at = at.parent_path()) {
        const auto info = platform::path_info(at, platform::FollowLinks::no);
        if (info && info->kind == platform::EntryKind::link)
            return std::unexpected(
                BackendError(core::codes::kUnsafePath, "Storage folders must not be symbolic links"));
        if (at == at.parent_path()) return {};
    }
}

// Proves that the folder accepts a new file and lets it be removed again, before any long copy
// starts. The random name with create_new means that an existing file is never opened or
// overwritten.
Result<void> write_test(const fs::path& target) {
    const fs::path probe = target / (std::string(kWriteTestPrefix) + new_uuid_v4());
    const CheckedPath checked = PELLIX_TRY(check_safe_path(probe, true));
    auto file =
        PELLIX_TRY(platform::open_file_at(checked.folder, checked.name, platform::FileAccess::create_new));
    PELLIX_TRY(platform::close_file(std::move(file)));
    return from_io(platform::remove_file_at(checked.folder, checked.name));
}

IoResult<void> make_dir_checked(const fs::path& folder) {
    const CheckedPath checked = PELLIX_TRY(check_safe_path(folder, false));
    return platform::make_folder_at(checked.folder, checked.name);
}

bool exists_no_follow(const fs::path& path) {
    return platform::path_info(path, platform::FollowLinks::no).has_value();
}

Result<std::uint64_t> target_free_space(const fs::path& target) {
    // Measures through the opened folder itself, on the volume where the copies will be written.
    const platform::UniqueFd folder = PELLIX_TRY(open_dir_no_follow(target, false));
    return from_io(platform::free_space(folder));
}

// The staging folders of one relocation; whatever of them still exists when it ends is removed.
class StagingFolders {
  public:
    StagingFolders() = default;
    StagingFolders(const StagingFolders&) = delete;
    StagingFolders& operator=(const StagingFolders&) = delete;
    // A folder that the switch has renamed no longer exists under its staging path and is skipped,
    // so only unfinished copies are deleted. Failures are dropped because a destructor has nobody
    // to report them to.
    ~StagingFolders() {
        for (const fs::path& folder : folders)
            if (exists_no_follow(folder)) (void)remove_dir_safe(folder);
    }
    std::vector<fs::path> folders;
};

// Copies one instance file by file into its staging folder and fails at the first difference. The
// staged instance record is rewritten last, since its new directory makes it differ from the
// source and it would no longer pass the comparison.
Result<void> copy_and_verify(const MigrationItem& item, const fs::path& staging, Backend& backend) {
    using relocation_testing::CopyStep;
    for (const TreeFile& file : item.files) {
        const fs::path source = PELLIX_TRY(validate_relative_path(item.source, file.relative));
        const fs::path copy = PELLIX_TRY(validate_relative_path(staging, file.relative));
        PELLIX_TRY(create_dir_safe(copy.parent_path()));
        run_copy_hook(CopyStep::before_copy, source);
        PELLIX_TRY(copy_file_atomic(source, copy));
        run_copy_hook(CopyStep::after_copy, source);
        const platform::UniqueFd copied = PELLIX_TRY(core::open_file_checked(copy));
        const platform::FileInfo info = PELLIX_TRY(platform::stat_file(copied));
        // The expected size was recorded when the plan was made, so a file that has grown or
        // shrunk since then is caught here, before the costlier hashing.
        if (info.size != file.size) return std::unexpected(checksum_error());
        // The source is read again after the copy: if it changed meanwhile at the same size, the
        // two hashes differ and the relocation stops.
        const std::string source_hash = PELLIX_TRY(hash_file_safe(source, "sha256"));
        const std::string copy_hash = PELLIX_TRY(hash_file_safe(copy, "sha256"));
        if (source_hash != copy_hash) return std::unexpected(checksum_error());
    }
    Instance record = PELLIX_TRY(read_instance_folder(staging, item.id, backend.wall_clock));
    // The record names the final destination while it still lies in staging, so the later rename
    // needs no further edit.
    record.directory = item.destination.string();
    return save_instance_file(staging / kInstanceFileName, record);
}

// The target must keep clear of the data folder's own folders and must not nest with an instance
// root (an existing root itself is fine).
Result<void> check_placement(Backend& backend, const fs::path& target) {
    for (std::string_view name : kInternalFolders) {
        const fs::path internal = canonical_or_plain(backend.data_dir / name);
        // Both directions count: with the data folder at /data, the target /data/cache/x lies
        // inside an internal folder, and the target /data would contain one.
        if (path_within(target, internal) || path_within(internal, target))
            return std::unexpected(BackendError(
                core::codes::kStoragePath,
                "Choose an instance folder outside Pellix cache, Java, logs and internal storage"));
    }
    for (const fs::path& root : instance_roots(backend)) {
        const fs::path resolved = canonical_or_plain(root);
        // Skips only the comparison with this root; the target must still keep clear of the
        // others.
        if (same_root(resolved, target)) continue;
        if (path_within(target, resolved) || path_within(resolved, target))
            return std::unexpected(BackendError(
                core::codes::kStoragePath, "Storage folders must not overlap existing instance storage"));
    }
    return {};
}

void add_root_once(std::vector<std::string>& roots, const std::string& root) {
    if (std::ranges::find(roots, root) == roots.end()) roots.push_back(root);
}

}  // namespace

// Renames the verified copies into place, points the store at the target and saves it. If a step
// fails, the whole store in memory is put back from `previous` and the folders renamed so far are
// deleted. `staged` must not be longer than `plan`, and entry i of both must mean the same
// instance; without migration both are empty and only the store changes.
Result<void> switch_instance_storage(const std::vector<fs::path>& staged,
                                     const std::vector<MigrationItem>& plan, Backend& backend,
                                     const fs::path& target, bool migrate, const Store& previous,
                                     std::vector<fs::path>& moved) {
    auto apply = [&]() -> Result<void> {
        for (std::size_t i = 0; i < staged.size(); ++i) {
            PELLIX_TRY(rename_checked(staged[i], plan[i].destination));
            // Recorded only after the rename succeeded, so the rollback never deletes a
            // destination that this call did not put there.
            moved.push_back(plan[i].destination);
        }
        {
            // The inner block ends the lock before the store is saved.
            auto state = backend.state.lock();
            const std::optional<std::string> old_path = state->settings.instances_path;
            state->settings.instances_path = target.string();
            if (migrate) {
                // After a migration everything lives under the target, so it replaces all former
                // roots. Otherwise the default folder and the previous path join the roots, so
                // that instances left there are still found.
                state->instance_roots = {target.string()};
                for (Instance& record : state->instance_catalog)
                    record.directory = (target / record.id).string();
            } else {
                add_root_once(state->instance_roots, (backend.data_dir / "instances").string());
                if (old_path && !old_path->empty()) add_root_once(state->instance_roots, *old_path);
            }
        }
        return save_store(backend);
    };
    auto switched = apply();
    if (switched) return {};
    *backend.state.lock() = previous;
    for (const fs::path& destination : moved)
        (void)remove_dir_safe(destination);
    return std::unexpected(switched.error());
}

Result<nlohmann::json> relocate_storage(Backend& backend, AssetScope* scope, std::string_view target_text,
                                        bool migrate) {
    // Claimed before anything is looked at and held until the function returns, on every path.
    // `staging` is declared after it and so is destroyed first: leftover copies are cleared while
    // the claim still stands.
    const StorageMaintenanceGuard claim = PELLIX_TRY(claim_storage_maintenance(
        backend, "Stop Minecraft and finish active operations before changing storage"));
    StagingFolders staging;

    const fs::path requested = PELLIX_TRY(dedicated_folder(target_text));
    PELLIX_TRY(refuse_linked_ancestors(requested));
    // The placement checks run on the folder's canonical form before anything is created, so that a
    // refused target leaves no new folder inside the cache or an instance root.
    const fs::path planned = PELLIX_TRY(platform::canonical_existing_prefix(requested));
    PELLIX_TRY(check_placement(backend, planned));
    // Choosing the current folder changes nothing, even with `migrate`; the caller then gets the
    // usage report instead of the result object built at the end.
    if (same_root(canonical_or_plain(instances_root(backend)), planned)) return storage_usage_report(backend);

    PELLIX_TRY(open_dir_no_follow(requested, true));
    std::error_code ec;
    const fs::path target = fs::canonical(requested, ec);
    if (ec) return std::unexpected(io_error_to_backend(IoError::from_errno(ec.value())));
    // Now that the folder exists, its real path may differ from the predicted one, for instance
    // when a component was swapped for a link in between; the placement rules are then applied
    // again.
    if (!same_root(target, planned)) PELLIX_TRY(check_placement(backend, target));
    PELLIX_TRY(write_test(target));

    const std::vector<Instance> instances = PELLIX_TRY(list_instances(backend));
    std::vector<MigrationItem> plan;
    std::uint64_t total = 0;
    if (migrate) {
        // One unavailable instance stops the whole migration, because the switch rewrites the
        // directory of every catalogued instance and would point this one at a folder that was
        // never filled.
        if (std::ranges::any_of(instances, [](const Instance& i) { return i.status == "unavailable"; }))
            return std::unexpected(BackendError(core::codes::kStorageUnavailable,
                                                "Reconnect every instance drive before migration"));
        for (const Instance& instance : instances) {
            MigrationItem item;
            item.id = instance.id;
            item.source = PELLIX_TRY(resolve_instance_dir(backend, instance.id));
            item.destination = PELLIX_TRY(validate_relative_path(target, instance.id));
            if (exists_following_links(item.destination))
                return std::unexpected(BackendError(core::codes::kStorageConflict,
                                                    "Destination already contains this instance ID"));
            item.files = PELLIX_TRY(check_tree_without_links(item.source));
            // The sum stops at the maximum instead of wrapping: with a total of max - 10 and a
            // file of 20 bytes, 20 > 10 gives max, where plain addition would give 9 and let the
            // space check pass.
            for (const TreeFile& file : item.files)
                total = file.size > std::numeric_limits<std::uint64_t>::max() - total
                            ? std::numeric_limits<std::uint64_t>::max()
                            : total + file.size;
            plan.push_back(std::move(item));
        }
    }
    // Without migration the total is 0, so the target must still have the reserve free.
    const std::uint64_t needed = total > std::numeric_limits<std::uint64_t>::max() - kRelocationReserveBytes
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : total + kRelocationReserveBytes;
    if (PELLIX_TRY(target_free_space(target)) < needed)
        return std::unexpected(
            BackendError(core::codes::kDiskSpace, "Not enough free space to copy and verify all instances"));

    for (const MigrationItem& item : plan) {
        // Staging lies directly in the target, beside the final folders, so that the switch can
        // rename instead of copying again.
        const fs::path folder = target / (std::string(kMigrationPrefix) + new_uuid_v4());
        PELLIX_TRY(make_dir_checked(folder));
        // Registered before the copy starts, so that every later exit cleans it up, and in plan
        // order, which the switch depends on.
        staging.folders.push_back(folder);
        if (auto copied = copy_and_verify(item, folder, backend); !copied) {
            (void)remove_dir_safe(folder);
            return std::unexpected(copied.error());
        }
    }

    // Taken after the long copies and right before the switch, so a rollback returns to the state
    // as it was at that moment.
    const Store previous = backend.state.copy();
    std::vector<fs::path> moved;
    PELLIX_TRY(switch_instance_storage(staging.folders, plan, backend, target, migrate, previous, moved));

    // The instances are served from the target from here on; what follows only tidies up and can
    // no longer turn the relocation into a failure.
    nlohmann::json retained = nlohmann::json::array();
    // Without migration the plan is empty, so no original is touched and the list stays empty.
    for (const MigrationItem& item : plan)
        if (!remove_dir_safe(item.source)) retained.push_back(item.source.string());

    if (scope != nullptr) {
        // Listed again because the directories now point into the target; the earlier list still
        // holds the old ones.
        auto listed = list_instances(backend);
        if (!listed) {
            std::fprintf(stderr, "[storage][cleanup] cannot list instances after the switch: %s\n",
                         debug_backend_error(listed.error()).c_str());
        } else {
            for (const Instance& instance : *listed)
                (void)scope->allow_directory(fs::path(instance.directory) / "screenshots", true);
        }
    }
    return nlohmann::json{{"path", target.string()}, {"migrated", migrate}, {"retained_originals", retained}};
}

}  // namespace pellix::storage

/*
 * Maps instance ids to folders under several roots, reads the records kept there and keeps the
 * catalogue in the backend state in step with the disk. A lookup checks the id, then the map of
 * staged folders, then the live roots in order. Listing scans the roots with the state lock free
 * and merges the result under it, asking `catalog_saves` which records were saved in between.
 * Saving writes the record file before the catalogue and the settings, with the state lock held
 * across both. The two locks are taken one after the other here, not nested.
 */
#include "core/instance_registry.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/backend.h"
#include "core/files.h"
#include "core/instance_registry_testing.h"
#include "core/json.h"
#include "core/json_members.h"
#include "core/paths.h"
#include "core/store.h"
#include "platform/fs.h"

namespace pellix::core {

namespace fs = std::filesystem;

namespace {

// A base path for validate_relative_path to join names to when no real root is involved; nothing
// here opens a folder of this name.
constexpr std::string_view kIdValidationBase = "instance-id-validation";
// Statuses outside this list pass through settle_status unchanged.
constexpr std::array<std::string_view, 4> kTransientStatuses = {"running", "stopping", "preparing",
                                                                "downloading"};

// fs::status follows symbolic links, so a link to a regular file counts. The error code is dropped
// on purpose: a failed query gives a type that is not a regular file, hence false.
bool is_file_following_links(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));
}

// Either file is enough to claim the folder. Which of the two is read when both exist is decided
// in read_folder_detailed.
bool has_marker(const fs::path& folder) {
    return is_file_following_links(folder / kInstanceFileName) ||
           is_file_following_links(folder / kPackInstanceFileName);
}

// A status only a live operation holds reads back as "installed" from the disk.
void settle_status(Instance& record) {
    if (std::ranges::find(kTransientStatuses, record.status) != kTransientStatuses.end())
        record.status = "installed";
}

// A record without an account override gives false, so callers may pass the optional as it is.
bool is_removed_account(const Store& store, const std::optional<std::string>& account) {
    return account && std::ranges::find(store.removed_accounts, *account) != store.removed_accounts.end();
}

// The record of a folder that holds only the modpack installers' marker.
Result<Instance> read_pack_marker(const fs::path& file, std::string_view id, const WallClock& clock) {
    const std::string bytes = PELLIX_TRY(read_json_limited(file));
    const JsonDocument document = PELLIX_TRY(parse_json_strict(bytes));
    const nlohmann::json& value = document.value();

    // The marker's modification time stands in for the install time. Links are followed here as in
    // is_file_following_links, so the time belongs to the file whose bytes were read.
    const platform::FileInfo info = PELLIX_TRY(platform::path_info(file, platform::FollowLinks::yes));

    // Starting from the defaults leaves every field that is not set below with a usable value.
    Instance record = instance_defaults(clock);
    record.id = std::string(id);
    record.provider = "modrinth";
    record.name = json_optional_text(value, "name").value_or(std::string(id));
    record.project_id = json_optional_text(value, "project_id");
    record.version_id = json_optional_text(value, "version_id");
    record.version_name = json_optional_text(value, "pack_version").value_or("");
    // A time before 1970 becomes 0. Cast directly, -1 would turn into 18446744073709551615 and
    // sort as the newest instance.
    record.installed = info.modified_seconds < 0 ? 0 : static_cast<std::uint64_t>(info.modified_seconds);
    if (value.is_object()) {
        const auto dependencies = value.find("dependencies");
        if (dependencies != value.end() && dependencies->is_object()) {
            record.minecraft = json_optional_text(*dependencies, "minecraft").value_or("");
            constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kLoaders = {
                {{"fabric-loader", "fabric"},
                 {"quilt-loader", "quilt"},
                 {"forge", "forge"},
                 {"neoforge", "neoforge"}}};
            // The first key in table order wins, whatever the order in the file: a marker naming
            // both "fabric-loader" and "forge" gives the loader "fabric". With none of the four
            // keys the loader fields keep their defaults.
            for (const auto& [key, loader] : kLoaders) {
                if (auto version = json_optional_text(*dependencies, key)) {
                    record.loader = std::string(loader);
                    record.loader_version = std::move(version);
                    break;
                }
            }
        }
    }
    return record;
}

// A record together with a fact the record itself cannot show: whether its install time was really
// given. list_instances uses it to choose between that time and the catalogued one.
struct ScannedInstance {
    Instance record;
    // Stays true for a folder read through the pack marker, whose time comes from the file and so
    // is the same on each read.
    bool installed_given = true;
};

// instance.json takes precedence when both markers exist. The pack marker is not tested for
// beforehand, so a folder without either ends with the error of that read.
Result<ScannedInstance> read_folder_detailed(const fs::path& folder, std::string_view id,
                                             const WallClock& clock) {
    ScannedInstance out;
    const fs::path marker = folder / kInstanceFileName;
    if (is_file_following_links(marker)) {
        const std::string bytes = PELLIX_TRY(read_json_limited(marker));
        InstanceReadInfo info;
        out.record = PELLIX_TRY(parse_instance(bytes, clock, &info));
        out.installed_given = info.installed_given;
    } else {
        out.record = PELLIX_TRY(read_pack_marker(folder / kPackInstanceFileName, id, clock));
    }
    // Can fail for instance.json alone, since read_pack_marker copies the id from the argument. It
    // keeps a folder copied under a new name from appearing as a second instance with the old id.
    if (out.record.id != id)
        return std::unexpected(
            BackendError(core::codes::kMetadata, "Instance ID does not match its directory"));
    // The folder just read decides the directory and replaces whatever the parsed record held, so
    // a moved root does not leave an old path behind.
    out.record.directory = folder.string();
    return out;
}

// The instance folders of one root; unreadable folders are reported on standard error as
// "[instance][<folder>] <code>" and left out. A folder whose name cannot be an instance id (a user's
// own folder in a chosen root, such as "con" or "a?b") is skipped with an "[instances]" line that
// shows the name escaped. Transient statuses read back as "installed". Newest first.
Result<std::vector<ScannedInstance>> scan_root_detailed(const fs::path& root, const WallClock& clock) {
    std::error_code ec;
    // A root that cannot be opened fails the whole scan, whereas a bad folder inside it is only
    // reported and skipped.
    fs::directory_iterator it(root, ec);
    if (ec) return std::unexpected(io_error_to_backend(platform::IoError::from_errno(ec.value())));
    std::vector<ScannedInstance> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        // Has to come before the id check, which allows dots: hidden folders are passed over
        // without a message.
        if (name.starts_with(".")) continue;
        std::error_code status_error;
        // symlink_status does not follow links, so a link to a folder is not taken for an
        // instance, even though a marker file inside a real folder may be a link.
        if (!fs::is_directory(it->symlink_status(status_error)) || status_error) continue;
        if (auto checked = check_instance_id(name); !checked) {
            fmt::print(stderr, "[instances] skipped folder {:?}: {}\n", name, checked.error().message);
            continue;
        }
        // An error here ends the scan of the root, unlike the two cases around it that skip one
        // folder.
        const fs::path folder = PELLIX_TRY(validate_relative_path(root, name));
        auto scanned = read_folder_detailed(folder, name, clock);
        if (!scanned) {
            fmt::print(stderr, "[instance][{}] {}\n", name, scanned.error().code);
            continue;
        }
        settle_status(scanned->record);
        out.push_back(std::move(*scanned));
    }
    // The loop may stop by itself or through the break, and a failed step leaves its code in `ec`
    // either way. A partly read root is thus an error and not a short list.
    if (ec) return std::unexpected(io_error_to_backend(platform::IoError::from_errno(ec.value())));
    std::ranges::stable_sort(out, std::greater<>{},
                             [](const ScannedInstance& s) { return s.record.installed; });
    return out;
}

// Keeps the first spelling of a root and its place, because the order of the list is the order of
// lookup.
void push_root(std::vector<fs::path>& roots, fs::path root) {
    for (const fs::path& known : roots)
        if (same_root(known, root)) return;
    roots.push_back(std::move(root));
}

}  // namespace

// Compares the text of the paths without touching the disk, so links and "." parts are not
// resolved: "/a/b/" equals "/a/b", but "/a/./b" does not.
bool same_root(const fs::path& a, const fs::path& b) {
    // A trailing separator shows up as an empty last component. Skipping empty components on both
    // sides before each comparison is what makes "/a/b/" and "/a/b" end together.
    auto next = [](fs::path::const_iterator& it, const fs::path::const_iterator& end) {
        while (it != end && it->empty())
            ++it;
    };
    auto ia = a.begin(), ea = a.end(), ib = b.begin(), eb = b.end();
    for (;;) {
        next(ia, ea);
        next(ib, eb);
        // Both paths must run out in the same step; with "/a" and "/a/b" the first ends while "b"
        // is left, which gives false.
        if (ia == ea || ib == eb) return ia == ea && ib == eb;
        if (*ia != *ib) return false;
        ++ia;
        ++ib;
    }
}

Result<void> check_instance_id(std::string_view id) {
    const BackendError invalid(core::codes::kUnsafePath, "Invalid instance ID");
    if (id.empty() || id.size() > kMaxInstanceIdLength) return std::unexpected(invalid);
    for (const char c : id) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '.' || c == '_';
        if (!allowed) return std::unexpected(invalid);
    }
    // The byte test alone would let names such as ".." or "con" through, so the path rules have
    // the last word. The joined path is discarded; just the error matters.
    PELLIX_TRY(validate_relative_path(fs::path(kIdValidationBase), id));
    return {};
}

// Takes the state lock itself and returns copies, so callers can walk the roots and touch the disk
// without holding it.
std::vector<fs::path> instance_roots(Backend& backend) {
    const fs::path managed = backend.data_dir / "instances";
    auto state = backend.state.lock();
    std::vector<fs::path> roots;
    const auto& chosen = state->settings.instances_path;
    roots.push_back(chosen ? fs::path(*chosen) : managed);
    for (const std::string& root : state->instance_roots)
        push_root(roots, fs::path(root));
    // The managed folder is added as a fallback when no roots are remembered. With "/x" chosen and
    // "/y" remembered the result is "/x", "/y"; with nothing remembered it is "/x" and then the
    // managed folder.
    if (state->instance_roots.empty()) push_root(roots, managed);
    return roots;
}

fs::path instances_root(Backend& backend) {
    const Settings settings = current_settings(backend);
    // An empty path in the settings falls back to the managed folder, as an unset one does.
    if (settings.instances_path && !settings.instances_path->empty())
        return fs::path(*settings.instances_path);
    return backend.data_dir / "instances";
}

Result<fs::path> resolve_instance_dir(Backend& backend, std::string_view id) {
    PELLIX_TRY(check_instance_id(id));
    const std::string key(id);
    {
        // The block ends this lock before the live lookup, which takes the state lock.
        auto dirs = backend.instance_dirs.lock();
        if (auto found = dirs->find(key); found != dirs->end()) return found->second;
    }
    return resolve_live_instance_dir(backend, id);
}

Result<fs::path> resolve_live_instance_dir(Backend& backend, std::string_view id) {
    PELLIX_TRY(check_instance_id(id));
    for (const fs::path& root : instance_roots(backend)) {
        // A path error ends the lookup at once; the remaining roots are not tried.
        const fs::path folder = PELLIX_TRY(validate_relative_path(root, id));
        if (has_marker(folder)) return folder;
    }
    {
        auto state = backend.state.lock();
        // Without this test an id whose drive is unplugged would resolve to a new folder under the
        // current root, and the next save would create a second instance with the same id there.
        const bool catalogued = std::ranges::any_of(state->instance_catalog,
                                                    [&](const Instance& record) { return record.id == id; });
        if (catalogued)
            return std::unexpected(
                BackendError(core::codes::kStorageUnavailable,
                             "The drive containing this instance is unavailable. Reconnect it and retry."));
    }
    // Reached for ids that are neither on disk nor catalogued. The folder need not exist yet.
    return validate_relative_path(instances_root(backend), id);
}

Result<Instance> read_instance_folder(const fs::path& folder, std::string_view id, const WallClock& clock) {
    // The status is not settled here, so a transient one stays as it was parsed; the note about a
    // missing install time is dropped.
    ScannedInstance scanned = PELLIX_TRY(read_folder_detailed(folder, id, clock));
    return std::move(scanned.record);
}

void clear_removed_account_override(Backend& backend, Instance& record) {
    auto state = backend.state.lock();
    // Changes the record in memory; the file keeps the old override until the record is saved.
    if (is_removed_account(*state, record.overrides.account)) record.overrides.account.reset();
}

Result<Instance> load_instance(Backend& backend, std::string_view id) {
    // While a transaction is open this is the staging copy, so the record read is the staged one
    // and not the live one.
    const fs::path folder = PELLIX_TRY(resolve_instance_dir(backend, id));
    Instance record = PELLIX_TRY(read_instance_folder(folder, id, backend.wall_clock));
    clear_removed_account_override(backend, record);
    return record;
}

Result<void> save_instance(Backend& backend, Instance record) {
    const fs::path folder = PELLIX_TRY(resolve_instance_dir(backend, record.id));
    record.directory = folder.string();
    bool in_transaction = false;
    {
        auto dirs = backend.instance_dirs.lock();
        in_transaction = dirs->contains(record.id);
    }

    // Held until the function returns. list_instances merges under the same lock and so cannot see
    // the record file written but the catalogue still old.
    auto state = backend.state.lock();
    if (is_removed_account(*state, record.overrides.account)) record.overrides.account.reset();
    auto& catalog = state->instance_catalog;
    const auto catalogued = std::ranges::find(catalog, record.id, &Instance::id);
    if (catalogued != catalog.end() && catalogued->last_server) {
        // With a catalogued join time of 100, a record holding 90, 100 or no server takes the
        // catalogued one, and a record holding 110 keeps its own. This stops a caller with an
        // older copy from undoing a later join.
        const bool newer =
            record.last_server && record.last_server->joined_at > catalogued->last_server->joined_at;
        if (!newer) record.last_server = catalogued->last_server;
    }
    // The file goes first: if this fails, the function returns with the catalogue as it was.
    PELLIX_TRY(save_instance_file(folder / kInstanceFileName, record));
    if (in_transaction) return {};

    // Must happen under the state lock and together with the catalogue change, since a running
    // listing relies on this note to prefer the catalogued record over what it scanned.
    backend.catalog_saves.note(state, record.id);
    // Replaces by removing and appending, which also clears out duplicates of the id. `record.id`
    // is needed here, so the move comes after.
    std::erase_if(catalog, [&](const Instance& known) { return known.id == record.id; });
    catalog.push_back(std::move(record));
    return write_store_json(backend.data_dir / kSettingsFileName, *state);
}

void remove_instance_records(Backend& backend, std::string_view id) {
    auto state = backend.state.lock();
    std::erase_if(state->instance_catalog, [&](const Instance& known) { return known.id == id; });
}

Result<std::vector<Instance>> list_instances(Backend& backend) {
    // The mark has to be taken before the first folder is read. Taken later, a save made during
    // the scan could count as older than it, and the stale scanned record would win.
    const std::uint64_t scan_began = backend.catalog_saves.mark(backend.state.lock());
    std::vector<fs::path> available;
    std::vector<ScannedInstance> found;
    for (const fs::path& root : instance_roots(backend)) {
        std::error_code ec;
        // A missing root is no error. It stays out of `available`, and that is how its catalogued
        // instances are recognised as unavailable below.
        if (!fs::is_directory(fs::status(root, ec)) || ec) continue;
        available.push_back(root);
        // An error from an available root ends the listing before the catalogue has been touched.
        for (ScannedInstance& entry : PELLIX_TRY(scan_root_detailed(root, backend.wall_clock))) {
            const bool known = std::ranges::any_of(
                found, [&](const ScannedInstance& s) { return s.record.id == entry.record.id; });
            if (!known) found.push_back(std::move(entry));
        }
    }

    if (const auto hook = instance_registry_testing::scanned_hook.get()) hook();

    std::vector<Instance> listing;
    {
        auto state = backend.state.lock();
        auto& catalog = state->instance_catalog;
        for (ScannedInstance& entry : found) {
            const auto catalogued = std::ranges::find(catalog, entry.record.id, &Instance::id);
            // A save since the scan began wrote the record file and the catalogue together, perhaps
            // after the scan read the file; the catalogued record is the newer one.
            if (catalogued != catalog.end() &&
                backend.catalog_saves.saved_since(state, entry.record.id, scan_began)) {
                Instance saved = *catalogued;
                settle_status(saved);
                listing.push_back(std::move(saved));
                continue;
            }
            // A record file without `installed` reads as "now" every time; keep the catalogued time
            // so that the listing stays stable and the catalogue is not rewritten on every call.
            if (!entry.installed_given && catalogued != catalog.end())
                entry.record.installed = catalogued->installed;
            listing.push_back(std::move(entry.record));
        }
        // Fixed before the loop appends to the listing, so the search below covers the scanned
        // entries and not those added from the catalogue.
        const std::size_t found_count = listing.size();
        for (const Instance& record : catalog) {
            const bool seen =
                std::any_of(listing.begin(), listing.begin() + static_cast<std::ptrdiff_t>(found_count),
                            [&](const Instance& r) { return r.id == record.id; });
            if (seen) continue;
            const fs::path folder = fs::path(record.directory);
            const fs::path parent = folder.parent_path();
            // The parent of the recorded directory is the root it was saved under. If that root
            // was scanned, the absence is real; if not, the drive may be gone.
            const bool root_available =
                std::ranges::any_of(available, [&](const fs::path& root) { return same_root(root, parent); });
            if (root_available) {
                // Usually deleted; but an instance committed after the scan above read its root is
                // catalogued and in place, and must not be dropped here.
                std::error_code ec;
                // Applies the scan's own rules again: the folder is named after the id and is a
                // real directory, not a link. Failing them drops the record from the listing, and
                // with it from the catalogue.
                if (folder.filename() != record.id || !fs::is_directory(fs::symlink_status(folder, ec)) || ec)
                    continue;
                auto fresh = read_folder_detailed(folder, record.id, backend.wall_clock);
                if (!fresh) continue;
                if (!fresh->installed_given) fresh->record.installed = record.installed;
                listing.push_back(std::move(fresh->record));
                continue;
            }
            // Keeps its directory, so a later call can match it to its root again once the drive
            // is back.
            Instance missing = record;
            missing.status = "unavailable";
            missing.error = BackendErrorData{"storage_unavailable", "Instance drive is unavailable"};
            listing.push_back(std::move(missing));
        }
        for (Instance& record : listing)
            if (is_removed_account(*state, record.overrides.account)) record.overrides.account.reset();

        // The comparison also depends on order, so the catalogue keeps the merge order and sorting
        // is left until after it. The catalogue is replaced before the write, so a failed write
        // leaves memory already updated.
        if (catalog != listing) {
            catalog = listing;
            PELLIX_TRY(write_store_json(backend.data_dir / kSettingsFileName, *state));
        }
    }
    // Each root was sorted on its own. Times 30, 10 from one root and 20 from the next stand as
    // 30, 10, 20 until this makes them 30, 20, 10.
    sort_instances(listing);
    return listing;
}

void sort_instances(std::vector<Instance>& records) {
    std::ranges::stable_sort(records, std::greater<>{}, &Instance::installed);
}

}  // namespace pellix::core

#include "content/inventory.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "content/archive_metadata.h"
#include "content/change.h"
#include "content/inspection.h"
#include "content/inventory_cache.h"
#include "core/ascii.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/instance_registry.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/uuid.h"
#include "platform/fs.h"

namespace pellix::content {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Files are hashed and inspected on up to four threads: the scan's own and helpers from the
// blocking pool. The scan often runs on that pool already, so it never waits there for a helper
// that has not started (ThreadPool::share_work).
constexpr unsigned kScanThreads = 4;

// A content file found on disk, by its path relative to the instance folder.
struct FoundFile {
    std::string relative;
    std::string name;  // its name inside `folder`
    std::size_t folder = 0;
    std::optional<core::ContentKind> kind;  // the kind its folder holds; none in the disabled store
    std::string disabled_id;                // the id folder it lies in, in the disabled store
    platform::FileInfo info;                // as listed; replaced by the open file's when it is read
    std::optional<std::size_t> item;        // the recorded item it belongs to
    std::optional<std::string> reused_hash;

    // What reading it gave.
    enum class Outcome { pending, read, gone, refused, unreadable } outcome = Outcome::pending;
    std::string hash;
    std::optional<ArchiveInspection> inspection;
};

// A file listed by the installed pack, by relative path, with the SHA-512 it had when listed
// (empty when the listing gave none).
using PackListing = std::map<std::string, std::vector<std::string>, std::less<>>;

// The confined primitives' refusal of a link, FIFO, device or socket in a name's place.
bool is_refusal(const platform::IoError& error) {
    return error.os_error == 0 && error.text == platform::kUnsafePathText;
}

void log_skipped(std::string_view instance_id, std::string_view relative, std::string_view why) {
    fmt::print(stderr, "[content][{}] skipped {:?}: {}\n", instance_id, relative, why);
}

// Opens a folder below `base` one name at a time, never through a link.
platform::IoResult<platform::UniqueFd> open_below(const platform::UniqueFd& base, std::string_view relative) {
    std::optional<platform::UniqueFd> current;
    while (!relative.empty()) {
        const auto slash = relative.find('/');
        const std::string_view name = relative.substr(0, slash);
        auto next = platform::open_folder_at(current ? *current : base, name);
        if (!next) return std::unexpected(std::move(next).error());
        current = std::move(*next);
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    }
    PELLIX_CHECK(current.has_value());
    return std::move(*current);
}

class FileCollector {
  public:
    FileCollector(std::string_view instance_id, const platform::UniqueFd& instance)
        : instance_id_(instance_id), instance_(instance) {}

    // Adds the archives lying directly in the folder `relative`. A folder that is not there holds
    // nothing; one that is a link is not entered. Any other failure to list it fails the scan, since
    // its files could not be told from missing ones.
    core::Result<void> add_folder(const std::string& relative, std::optional<core::ContentKind> kind,
                                  std::string_view disabled_id = {}) {
        auto opened = open_below(instance_, relative);
        if (!opened) {
            if (opened.error().kind == platform::IoKind::not_found) return {};
            if (is_refusal(opened.error())) {
                log_skipped(instance_id_, relative, "a link is not followed");
                return {};
            }
            return std::unexpected(core::io_error_to_backend(opened.error()));
        }
        const auto listed = PELLIX_TRY(platform::list_folder_kinds(*opened));
        const std::size_t index = folders_.size();
        folders_.push_back(std::move(*opened));
        for (const platform::ListedEntry& entry : listed) {
            if (entry.kind == platform::EntryKind::folder || !has_archive_extension(entry.name)) continue;
            const std::string path = relative + "/" + entry.name;
            auto info = platform::entry_info_at(folders_[index], entry.name);
            if (!info) {
                if (info.error().kind != platform::IoKind::not_found)
                    log_skipped(instance_id_, path, info.error().text);
                continue;
            }
            if (info->kind != platform::EntryKind::regular) {
                log_skipped(instance_id_, path, "not a regular file");
                continue;
            }
            FoundFile found;
            found.relative = path;
            found.name = entry.name;
            found.folder = index;
            found.kind = kind;
            found.disabled_id = std::string(disabled_id);
            found.info = *info;
            files_.push_back(std::move(found));
        }
        return {};
    }

    // Adds the files of the disabled store, .pellix-content/disabled/<id>/<file>.
    core::Result<void> add_disabled_store() {
        const std::string store(kDisabledFolder);
        auto opened = open_below(instance_, store);
        if (!opened) {
            if (opened.error().kind == platform::IoKind::not_found) return {};
            if (is_refusal(opened.error())) {
                log_skipped(instance_id_, store, "a link is not followed");
                return {};
            }
            return std::unexpected(core::io_error_to_backend(opened.error()));
        }
        const auto listed = PELLIX_TRY(platform::list_folder_kinds(*opened));
        for (const platform::ListedEntry& entry : listed)
            if (entry.kind == platform::EntryKind::folder)
                PELLIX_TRY(add_folder(store + "/" + entry.name, std::nullopt, entry.name));
        return {};
    }

    std::vector<FoundFile>& files() { return files_; }
    const std::vector<platform::UniqueFd>& folders() const { return folders_; }

  private:
    std::string_view instance_id_;
    const platform::UniqueFd& instance_;
    std::vector<platform::UniqueFd> folders_;
    std::vector<FoundFile> files_;
};

// Hashes the file with SHA-512 and inspects it through one open handle: the hash reads it from start
// to end, so the few blocks the inspection reads (the central directory, the metadata entries) come
// from the page cache, and the disk is read once.
void read_found_file(FoundFile& file, const platform::UniqueFd& folder) {
    auto opened = platform::open_file_at(folder, file.name, platform::FileAccess::read);
    if (!opened) {
        if (opened.error().kind == platform::IoKind::not_found) {
            file.outcome = FoundFile::Outcome::gone;
        } else if (is_refusal(opened.error())) {
            file.outcome = FoundFile::Outcome::refused;
        } else {
            file.outcome = FoundFile::Outcome::unreadable;
        }
        return;
    }
    const auto info = platform::stat_file(*opened);
    if (!info) {
        file.outcome = FoundFile::Outcome::unreadable;
        return;
    }
    file.info = *info;
    platform::advise_sequential_read(*opened);
    auto hash = core::hash_file(opened->get(), "sha512");
    if (!hash) {
        file.outcome = FoundFile::Outcome::unreadable;
        return;
    }
    file.hash = std::move(*hash);
    auto inspection = read_archive_metadata(*opened, fs::path(file.name));
    if (inspection) file.inspection = std::move(*inspection);
    file.outcome = FoundFile::Outcome::read;
}

void read_found_files(core::ThreadPool& pool, std::vector<FoundFile*>& work,
                      const std::vector<platform::UniqueFd>& folders) {
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t i = next++; i < work.size(); i = next++)
            read_found_file(*work[i], folders[work[i]->folder]);
    };
    const unsigned wanted =
        std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), kScanThreads);
    const std::size_t helpers = std::min<std::size_t>(wanted, work.size()) - (work.empty() ? 0 : 1);
    pool.share_work(helpers, drain);
}

void add_listed(PackListing& listing, const json& path, const json* hash) {
    if (!path.is_string()) return;
    std::string digest =
        hash && hash->is_string() ? core::ascii_lower(hash->get<std::string>()) : std::string();
    listing[path.get<std::string>()].push_back(std::move(digest));
}

// The content files the installed pack brought: those of modrinth.index.json (files[].path with
// hashes.sha512) and of pack-content-files.json ([{path, hash}]). A listing that cannot be read adds
// nothing; the files then count as the user's.
PackListing read_pack_listing(std::string_view instance_id, const fs::path& folder) {
    PackListing listing;
    const auto read = [&](std::string_view name) -> std::optional<std::string> {
        const fs::path path = folder / name;
        const auto info = platform::path_info(path, platform::FollowLinks::no);
        if (!info || info->kind != platform::EntryKind::regular) return std::nullopt;
        auto bytes = core::read_json_limited(path);
        if (!bytes) {
            log_skipped(instance_id, name, bytes.error().text);
            return std::nullopt;
        }
        return std::move(*bytes);
    };
    if (const auto index = read("modrinth.index.json")) {
        core::JsonParseOptions options{.duplicates = core::DuplicateKeys::keep_last,
                                       .record_positions = false};
        const auto document = core::parse_json_strict(*index, options);
        const json* files = nullptr;
        if (document && document->value().is_object() && document->value().contains("files"))
            files = &document->value()["files"];
        if (files && files->is_array()) {
            for (const json& entry : *files) {
                if (!entry.is_object() || !entry.contains("path")) continue;
                const json* hash = nullptr;
                if (const auto hashes = entry.find("hashes"); hashes != entry.end() && hashes->is_object())
                    if (const auto sha512 = hashes->find("sha512"); sha512 != hashes->end()) hash = &*sha512;
                add_listed(listing, entry["path"], hash);
            }
        } else {
            log_skipped(instance_id, "modrinth.index.json", "not a pack index");
        }
    }
    if (const auto receipts = read("pack-content-files.json")) {
        const auto entries = core::parse_json_array(*receipts);
        if (!entries) {
            log_skipped(instance_id, "pack-content-files.json", entries.error().message);
        } else {
            for (const json& entry : *entries) {
                if (!entry.is_object() || !entry.contains("path")) continue;
                const auto hash = entry.find("hash");
                add_listed(listing, entry["path"], hash == entry.end() ? nullptr : &*hash);
            }
        }
    }
    return listing;
}

// "pack" for a file the pack listing names with the hash it has now (or with no hash), else "local".
std::string source_of(const PackListing& listing, std::string_view path, std::string_view hash) {
    const auto found = listing.find(path);
    if (found == listing.end()) return "local";
    for (const std::string& listed : found->second)
        if (listed.empty() || listed == hash) return "pack";
    return "local";
}

std::string file_stem(std::string_view name) {
    return fs::path(name).stem().string();
}

// Takes over what the inspection says about the file; a file that could not be inspected (not a
// mod archive, a pack without pack.mcmeta) keeps its file name as its name.
void describe(Item& item, const FoundFile& file, const core::Instance& instance) {
    if (!file.inspection) {
        item.name = file_stem(file.name);
        item.version.clear();
        item.loader.reset();
        item.mod_ids.clear();
        item.compatibility = "unknown";
        return;
    }
    ArchiveInspection inspection = *file.inspection;
    check_inspection_against_instance(inspection, instance);
    item.name = inspection.name;
    item.version = inspection.version;
    item.loader = inspection.loader;
    item.mod_ids = inspection.mod_ids;
    item.compatibility = inspection.compatibility;
}

// A recorded item whose file now holds other bytes than the ones recorded: what it says comes from
// the new file, and a provider's identity no longer describes it.
void take_changed_file(Item& item, const FoundFile& file, const PackListing& listing,
                       const core::Instance& instance) {
    const bool replaced = !item.hash.empty();
    item.hash = file.hash;
    item.size = file.info.size;
    describe(item, file, instance);
    if (!replaced) return;
    item.provider = "local";
    item.project.reset();
    item.provider_version.reset();
    item.update.reset();
    item.icon.reset();
    item.dependencies.clear();
    item.source = source_of(listing, item.path, item.hash);
    item.pellix_managed = false;
}

// The kind a disabled file of an unknown item is put back as, from what it declares, with the folder
// it would be enabled into; data packs cannot be placed without their world.
std::optional<std::pair<core::ContentKind, std::string>> recovered_place(const FoundFile& file) {
    if (!file.inspection || file.inspection->kind == core::ContentKind::datapack) return std::nullopt;
    const auto folder = content_folder_for_kind(file.inspection->kind, std::nullopt);
    if (!folder) return std::nullopt;
    return std::pair{file.inspection->kind, *folder + "/" + file.name};
}

Item new_item(const FoundFile& file, core::ContentKind kind, std::string path, const PackListing& listing,
              const core::Instance& instance, const core::WallClock& clock) {
    Item item;
    item.installed = core::unix_time_or_zero(clock);
    item.provider = "local";
    item.id = file.disabled_id.empty() ? core::new_uuid_v4() : file.disabled_id;
    item.kind = kind;
    item.path = std::move(path);
    item.enabled = file.disabled_id.empty();
    item.hash = file.hash;
    item.size = file.info.size;
    item.source = source_of(listing, item.path, item.hash);
    item.pellix_managed = item.source == "pack";
    describe(item, file, instance);
    return item;
}

// Lists every content file of the instance: its content folders, the data pack folders of its
// worlds and the disabled store.
core::Result<void> collect_content_files(FileCollector& collector, const fs::path& folder) {
    // The folders of every instance, in the order the listing has always walked them.
    for (const core::ContentKind kind :
         {core::ContentKind::mod, core::ContentKind::resourcepack, core::ContentKind::shader})
        PELLIX_TRY(collector.add_folder(std::string(*fixed_content_folder(kind)), kind));
    const json worlds = PELLIX_TRY(list_worlds(folder));
    for (const json& world : worlds)
        PELLIX_TRY(collector.add_folder("saves/" + world["name"].get<std::string>() + "/datapacks",
                                        core::ContentKind::datapack));
    return collector.add_disabled_store();
}

// Each recorded item claims the file at its place; the rest are new.
void claim_recorded_files(std::vector<FoundFile>& files, const std::vector<Item>& items) {
    std::map<std::string, std::size_t, std::less<>> by_place;
    for (std::size_t i = 0; i < files.size(); ++i)
        by_place.emplace(files[i].relative, i);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto found = by_place.find(item_file_path(items[i]));
        if (found == by_place.end() || files[found->second].item) continue;
        files[found->second].item = i;
    }
}

// The files that must be read: all but the recorded ones the cache knows unchanged, with the hash
// their record has.
std::vector<FoundFile*> files_to_read(std::vector<FoundFile>& files, const std::vector<Item>& items,
                                      const InventoryCache& cache) {
    std::vector<FoundFile*> work;
    for (FoundFile& file : files) {
        if (file.item) {
            const std::optional<std::string> hash = cache.unchanged_hash(file.relative, file.info);
            if (hash && *hash == items[*file.item].hash) {
                file.reused_hash = hash;
                continue;
            }
        }
        work.push_back(&file);
    }
    return work;
}

// What the files found make of the recorded state: the recorded items whose file is there, the
// cache entries of the files read or reused, and the new items.
struct Merge {
    std::vector<bool> present;
    std::map<std::string, CachedFile> remembered;
    std::vector<Item> added;
};

// Updates the recorded items from their files and describes the new ones.
Merge merge_found_files(std::string_view instance_id, State& state, std::vector<FoundFile>& files,
                        const PackListing& listing, const core::Instance& instance,
                        const core::WallClock& clock) {
    Merge merge;
    merge.present.assign(state.items.size(), false);
    for (FoundFile& file : files) {
        if (file.reused_hash) {
            Item& item = state.items[*file.item];
            merge.present[*file.item] = true;
            item.size = file.info.size;
            if (item.source == "local" || item.source == "pack")
                item.source = source_of(listing, item.path, item.hash);
            merge.remembered.emplace(file.relative, cached_file(file.info, *file.reused_hash));
            continue;
        }
        switch (file.outcome) {
            case FoundFile::Outcome::read:
                break;
            case FoundFile::Outcome::unreadable:
                // Still there, so a recorded item stays as recorded; a new one waits for a later scan.
                log_skipped(instance_id, file.relative, "the file cannot be read");
                if (file.item) merge.present[*file.item] = true;
                continue;
            case FoundFile::Outcome::refused:
                log_skipped(instance_id, file.relative, "not a regular file");
                continue;
            case FoundFile::Outcome::gone:
            case FoundFile::Outcome::pending:
                continue;
        }
        merge.remembered.emplace(file.relative, cached_file(file.info, file.hash));
        if (file.item) {
            Item& item = state.items[*file.item];
            merge.present[*file.item] = true;
            if (item.hash != file.hash) {
                take_changed_file(item, file, listing, instance);
            } else {
                item.size = file.info.size;
                if (item.source == "local" || item.source == "pack")
                    item.source = source_of(listing, item.path, item.hash);
            }
            continue;
        }
        if (file.disabled_id.empty()) {
            merge.added.push_back(new_item(file, *file.kind, file.relative, listing, instance, clock));
            continue;
        }
        // A disabled file whose record was lost is kept as a disabled item where the store allows.
        const auto place = recovered_place(file);
        const bool id_taken =
            std::ranges::any_of(state.items, [&](const Item& item) { return item.id == file.disabled_id; });
        if (!place || id_taken) {
            log_skipped(instance_id, file.relative, "no record says where this disabled file belongs");
            continue;
        }
        merge.added.push_back(new_item(file, place->first, place->second, listing, instance, clock));
    }
    return merge;
}

// Marks the recorded items whose file is gone and appends the new ones, by path.
void apply_merge(State& state, Merge merge) {
    for (std::size_t i = 0; i < state.items.size(); ++i)
        state.items[i].missing = !merge.present[i];
    std::ranges::sort(merge.added, {}, &Item::path);
    for (Item& item : merge.added)
        state.items.push_back(std::move(item));
}

// The state `state` becomes from the files in `folder`, saved to its content.json.
core::Result<State> rescan_folder(const fs::path& folder, State state, const core::Instance& instance,
                                  core::ThreadPool& blocking, const core::WallClock& clock) {
    const platform::UniqueFd instance_folder = PELLIX_TRY(core::open_dir_no_follow(folder, false));
    FileCollector collector(instance.id, instance_folder);
    PELLIX_TRY(collect_content_files(collector, folder));
    std::vector<FoundFile>& files = collector.files();
    claim_recorded_files(files, state.items);
    std::vector<FoundFile*> work = files_to_read(files, state.items, InventoryCache::read(folder));
    read_found_files(blocking, work, collector.folders());

    const PackListing listing = read_pack_listing(instance.id, folder);
    Merge merge = merge_found_files(instance.id, state, files, listing, instance, clock);
    const std::map<std::string, CachedFile> remembered = std::move(merge.remembered);
    apply_merge(state, std::move(merge));

    PELLIX_TRY(write_content_state(folder, state));
    if (auto written = write_inventory_cache(folder, remembered); !written)
        fmt::print(stderr, "[content][{}] inventory cache not written: {}\n", instance.id,
                   written.error().message);
    return state;
}

// The inventory of the instance `instance_id`, judged against `loaded` when the caller has the record
// already and against the stored record otherwise.
core::Result<State> scan_instance(core::Backend& backend, std::string_view instance_id,
                                  const core::Instance* loaded) {
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance_id));
    // A change a kill interrupted is finished or undone first, so the scan never records files
    // caught halfway through their moves.
    PELLIX_TRY(recover_content_change(backend, instance_id, folder));
    // A content.json that cannot be read fails here, before anything could overwrite it.
    State state = PELLIX_TRY(read_content_state(folder));
    if (loaded != nullptr)
        return rescan_folder(folder, std::move(state), *loaded, backend.runtime.blocking, backend.wall_clock);
    const core::Instance instance = PELLIX_TRY(core::load_instance(backend, instance_id));
    return rescan_folder(folder, std::move(state), instance, backend.runtime.blocking, backend.wall_clock);
}

}  // namespace

core::Result<State> scan_content_inventory(core::Backend& backend, std::string_view instance_id) {
    return scan_instance(backend, instance_id, nullptr);
}

core::Result<State> scan_content_inventory(core::Backend& backend, const core::Instance& instance) {
    return scan_instance(backend, instance.id, &instance);
}

core::Result<State> scan_content_folder(const fs::path& folder, const core::Instance& instance,
                                        core::ThreadPool& blocking, const core::WallClock& clock) {
    State state = PELLIX_TRY(read_content_state(folder));
    return rescan_folder(folder, std::move(state), instance, blocking, clock);
}

}  // namespace pellix::content

#include "modpacks/pack_update_apply.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/inventory.h"
#include "content/removed_pack_files.h"
#include "content/staged_commit.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/instance_registry.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/provider.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "modpacks/pack_metadata.h"
#include "modpacks/pack_services.h"
#include "modpacks/work_folders.h"
#include "platform/fs.h"

namespace pellix::modpacks {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::array<std::string_view, 9> kRefusedFirst = {
    "logs",         "saves",         "screenshots",     "loader.json",        "content.json",
    "runtime.json", "instance.json", ".pellix-content", "provider-files.json"};
constexpr std::array<std::string_view, 5> kSkippedMetadata = {
    "modrinth.index.json", "pellix-instance.json", "curseforge-files.json", "pack-content-files.json",
    "curseforge-manifest.json"};

core::BackendError incompatible(std::string_view message) {
    return core::BackendError(core::codes::kContentIncompatible, message);
}
core::BackendError conflict(std::string_view message) {
    return core::BackendError(core::codes::kContentConflict, message);
}

struct StagedFile {
    std::string relative;
    fs::path full;
};

struct PackAddition {
    std::string relative;
    fs::path staged;
    std::string sha512;
};

bool is_content_file(std::string_view path) {
    const bool in_folder =
        path.starts_with("mods/") || path.starts_with("shaderpacks/") || path.starts_with("resourcepacks/");
    return in_folder && (path.ends_with(".jar") || path.ends_with(".zip"));
}

// Every regular file below `folder`, relative to `base`; a link anywhere stops the listing.
core::Result<void> list_staged_pack_files(const fs::path& base, const fs::path& folder,
                                          std::vector<StagedFile>& out) {
    std::error_code ec;
    std::vector<fs::path> children;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        children.push_back(entry.path());
    if (ec) return std::unexpected(core::BackendError(core::codes::kFilesystem, ec.message()));
    std::ranges::sort(children);
    for (const fs::path& child : children) {
        const std::string relative = core::utf8_lossy(child.lexically_relative(base).generic_string());
        if (relative.empty() || relative.starts_with(".."))
            return std::unexpected(core::BackendError(core::codes::kUnsafePath, "Pack file outside staging"));
        PELLIX_TRY(core::validate_relative_path(base, relative));
        switch (platform::entry_kind(child)) {
            case platform::EntryKind::folder:
                PELLIX_TRY(list_staged_pack_files(base, child, out));
                break;
            case platform::EntryKind::regular:
                out.push_back({relative, child});
                break;
            default:
                return std::unexpected(
                    core::BackendError(core::codes::kUnsafePath, "Pack contains a non-regular file"));
        }
    }
    return {};
}

// The new loader version the staged pack needs, once it keeps the game version, project and loader.
core::Result<std::optional<std::string>> check_staged_metadata(const json& metadata,
                                                               const core::Instance& live,
                                                               std::string_view version_id) {
    const json project = metadata.value("project_id", json());
    const bool same_project =
        project.is_string() ? live.project_id == project.get<std::string>() : !live.project_id;
    const json version = metadata.value("version_id", json());
    const json dependencies = metadata.value("dependencies", json::object());
    const json minecraft = dependencies.is_object() ? dependencies.value("minecraft", json()) : json();
    if (!same_project || !version.is_string() || version != version_id || !minecraft.is_string() ||
        minecraft != live.minecraft)
        return std::unexpected(
            incompatible("Pack update must retain the Minecraft version and provider project"));
    static const std::array<std::pair<std::string_view, std::string_view>, 5> keys = {
        {{"fabric", "fabric-loader"},
         {"quilt", "quilt-loader"},
         {"forge", "forge"},
         {"neoforge", "neoforge"},
         {"vanilla", "minecraft"}}};
    const auto key = std::ranges::find(keys, std::string_view(live.loader),
                                       &std::pair<std::string_view, std::string_view>::first);
    if (key == keys.end()) return std::unexpected(incompatible("Unsupported pack loader"));
    const json loader = dependencies.value(std::string(key->second), json());
    if (!loader.is_string()) return std::unexpected(incompatible("Pack update changes the loader"));
    if (live.loader == "vanilla") return std::optional<std::string>();
    return std::optional<std::string>(loader.get<std::string>());
}

// The pack part of the restore point: the version the instance has now and what the new one adds.
// The commit keeps the pack metadata files beside it.
content::PackSnapshot pack_snapshot(const core::Instance& live, const std::vector<PackAddition>& additions) {
    content::PackSnapshot pack{.version_id = live.version_id,
                               .version_name = live.version_name,
                               .loader_version = live.loader_version,
                               .metadata = {},
                               .additions = {}};
    for (const PackAddition& addition : additions)
        pack.additions.push_back({addition.relative, addition.sha512});
    return pack;
}

// A metadata file of the new version prepared in the change's work folder, to take the place of the
// instance's own.
core::Result<void> replace_metadata(content::ContentChange& change, const fs::path& folder,
                                    std::string_view name, const json& document) {
    std::string prepared = change.work_path("metadata");
    PELLIX_TRY(core::write_json_pretty(folder / prepared, document));
    PELLIX_TRY(change.leave(name));
    change.move(std::move(prepared), std::string(name));
    return {};
}

// The rest of the new version, added to the change that brings its content files: the override files
// the instance lacks (checked copies prepared in the work folder), the pack metadata files, the list
// of the pack's content files as `next` has them, the receipts of the old preparation gone, and the
// record's new version.
core::Result<void> prepare_pack_files(content::ContentChange& change, const PackServices& pack,
                                      const std::vector<PackAddition>& additions,
                                      const std::optional<std::string>& loader_version,
                                      const fs::path& folder, const core::Instance& live,
                                      const fs::path& staged, const content::State& next,
                                      std::string_view version_id, const json& metadata,
                                      const std::vector<content::RemovedPackFile>& removed,
                                      std::span<const content::RemovedPackFile> removed_now) {
    for (const PackAddition& addition : additions) {
        const fs::path destination = PELLIX_TRY(core::validate_relative_path(folder, addition.relative));
        // A place that cannot be examined counts as free: the rename says why it is not.
        if (platform::path_info(destination, platform::FollowLinks::no))
            return std::unexpected(conflict("An override file was added outside Pellix during update"));
        PELLIX_TRY(core::open_dir_no_follow(destination.parent_path(), true));
        std::string copy = change.work_path("override");
        PELLIX_TRY(core::copy_file_atomic(addition.staged, folder / copy));
        if (PELLIX_TRY(core::hash_file_safe(folder / copy, "sha512")) != addition.sha512)
            return std::unexpected(
                core::BackendError(core::codes::kChecksum, "Pack override copy changed during update"));
        change.move(std::move(copy), addition.relative);
    }
    for (const auto& [name, document] : PELLIX_TRY(pack.carried_metadata(staged, folder, live)))
        PELLIX_TRY(replace_metadata(change, folder, name, document));
    json listed = json::array();
    for (const content::Item& item : next.items)
        if (item.source == "pack")
            listed.push_back({{"file", item.provider_version ? json(*item.provider_version) : json()},
                              {"hash", item.hash},
                              {"path", item.path},
                              {"project", item.project ? json(*item.project) : json()}});
    PELLIX_TRY(replace_metadata(change, folder, kPackContentFile, listed));
    for (const std::string_view name : {"runtime.json", "loader.json", "provider-files.json"})
        PELLIX_TRY(change.leave(name));
    PELLIX_TRY(content::update_removed_pack_files(change, folder, removed, removed_now, next));

    const json pack_version = metadata.value("pack_version", json());
    change.set_instance_version(content::InstancePackVersion{
        .version_id = std::string(version_id),
        .version_name = pack_version.is_string() ? pack_version.get<std::string>() : std::string(version_id),
        .loader_version = loader_version,
        .settles_update = true});
    return {};
}

// The content files the new pack version brings, paired with what the instance holds now.
struct Arrivals {
    std::vector<content::Item> arriving;
    std::vector<std::string> dropped;  // the ids of the old pack files, all of which go
    std::vector<std::string> shipped;  // every content path of the new pack version
    // The new files that follow a pack file the player removed, which stay out, as the record of
    // removals now names them, and the paths of the removals they follow.
    std::vector<content::RemovedPackFile> removed;
    std::vector<std::string> removed_taken;
};

bool shares_mod_id(std::span<const std::string> a, std::span<const std::string> b) {
    return std::ranges::any_of(a, [&](const std::string& id) { return std::ranges::find(b, id) != b.end(); });
}

bool contains(std::span<const std::string> list, std::string_view text) {
    return std::ranges::find(list, text) != list.end();
}

std::vector<std::string> paths_of(std::span<const content::RemovedPackFile> files) {
    std::vector<std::string> paths;
    for (const content::RemovedPackFile& file : files)
        paths.push_back(file.path);
    return paths;
}

class PackUpdate {
  public:
    PackUpdate(core::Backend& backend, std::string_view id, const fs::path& staged, std::string_view version)
        : backend_(backend), id_(id), staged_(staged), version_(version) {}

    core::Result<content::State> run() {
        live_ = PELLIX_TRY(core::load_instance(backend_, id_));
        // What no provider manages is carried over as a Modrinth pack, the shape a .mrpack has.
        pack_ = &pack_services(core::parse_provider(live_.provider).value_or(core::Provider::modrinth));
        folder_ = PELLIX_TRY(core::resolve_instance_dir(backend_, id_));
        current_ = PELLIX_TRY(content::scan_content_inventory(backend_, id_));
        removed_ = content::read_removed_pack_files(folder_);
        metadata_ = PELLIX_TRY(pack_->staged_metadata(staged_, live_));
        loader_version_ = PELLIX_TRY(check_staged_metadata(metadata_, live_, version_));

        work_ = folder_ / ".pellix-content" / "pack-update" / core::new_uuid_v4();
        PELLIX_TRY(core::create_dir_safe(work_));
        auto result = in_work_folder();
        (void)remove_work_folder(work_);
        return result;
    }

  private:
    core::Result<content::State> in_work_folder() {
        const fs::path scratch = work_ / "incoming";
        PELLIX_TRY(core::create_dir_safe(scratch));
        PELLIX_TRY(sort_staged_files(scratch));
        const content::State incoming = PELLIX_TRY(scan_incoming(scratch));
        Arrivals arrivals = PELLIX_TRY(pair_with_current(incoming));
        removed_now_ = std::move(arrivals.removed);
        std::vector<content::StagedContentFile> staged;
        for (content::Item& item : arrivals.arriving) {
            fs::path file = PELLIX_TRY(core::validate_relative_path(scratch, item.path));
            staged.push_back({std::move(item), std::move(file)});
        }
        content::PackCommit pack{
            .snapshot = pack_snapshot(live_, additions_),
            .dropped_ids = std::move(arrivals.dropped),
            .shipped_paths = std::move(arrivals.shipped),
            .removed_paths = paths_of(removed_now_),
            .prepare = [this](const content::State& next, content::ContentChange& change) {
                return prepare_pack_files(change, *pack_, additions_, loader_version_, folder_, live_,
                                          staged_, next, version_, metadata_, removed_, removed_now_);
            }};
        return content::commit_staged_content(backend_, id_, std::move(current_), std::move(staged),
                                              std::move(pack));
    }

    // The staged pack's content files into `scratch`; its other files that the instance lacks
    // become the additions. Worlds, logs and Pellix's own records are refused.
    core::Result<void> sort_staged_files(const fs::path& scratch) {
        std::vector<StagedFile> files;
        PELLIX_TRY(list_staged_pack_files(staged_, staged_, files));
        for (const StagedFile& file : files) {
            if (pack_->installer_record(file.relative)) continue;
            const std::string_view first = std::string_view(file.relative).substr(0, file.relative.find('/'));
            if (std::ranges::find(kRefusedFirst, first) != kRefusedFirst.end())
                return std::unexpected(
                    conflict("Pack update cannot manage user worlds or Pellix runtime files"));
            if (std::ranges::find(kSkippedMetadata, file.relative) != kSkippedMetadata.end()) continue;
            if (is_content_file(file.relative)) {
                const fs::path target = PELLIX_TRY(core::validate_relative_path(scratch, file.relative));
                PELLIX_TRY(core::create_dir_safe(target.parent_path()));
                PELLIX_TRY(core::copy_file_atomic(file.full, target));
                continue;
            }
            const fs::path target = PELLIX_TRY(core::validate_relative_path(folder_, file.relative));
            // A place that cannot be examined counts as free; the merge then says why it is not.
            if (!platform::path_info(target, platform::FollowLinks::no))
                additions_.push_back(
                    {file.relative, file.full, PELLIX_TRY(core::hash_file_safe(file.full, "sha512"))});
        }
        return {};
    }

    // The content state of the files in `scratch`, judged against the live instance's game and
    // loader. The staged pack's list of its content files marks them as the pack's.
    core::Result<content::State> scan_incoming(const fs::path& scratch) const {
        const std::string_view index = pack_->content_list();
        PELLIX_TRY(core::copy_file_atomic(staged_ / index, scratch / index));
        core::Instance incoming = live_;
        incoming.id = "incoming";
        incoming.directory = core::utf8_lossy(scratch.string());
        return content::scan_content_folder(scratch, incoming, backend_.runtime.blocking,
                                            backend_.wall_clock);
    }

    // Each new pack file replaces the instance's file at its path or of its project, or else the old
    // pack file of the same mod that the new version no longer ships under its old name (jar names
    // carry the mod's version, so most updates rename them). An old pack file gives it its id, by
    // which the commit knows whose place it takes, and its enabled state; a user's file with the
    // same bytes is kept as it is, and a user's file with other bytes refuses the update. Every old
    // pack file goes. A new file that follows a pack file the player removed (at its path, or a mod
    // the version renames, known by its mod ids) stays out, and its path is held back.
    core::Result<Arrivals> pair_with_current(const content::State& incoming) const {
        Arrivals arrivals;
        for (const content::Item& item : incoming.items)
            arrivals.shipped.push_back(item.path);
        std::vector<std::string> kept;
        std::vector<std::string> paired;
        for (content::Item item : incoming.items) {
            item.source = "pack";
            item.enabled = true;
            item.pellix_managed = true;
            auto counterpart = std::ranges::find_if(current_.items, [&](const content::Item& live) {
                return !live.missing &&
                       (live.path == item.path ||
                        (item.project && live.provider == item.provider && live.project == item.project));
            });
            if (counterpart == current_.items.end())
                counterpart = std::ranges::find_if(current_.items, [&](const content::Item& live) {
                    return !live.missing && live.source == "pack" && live.kind == item.kind &&
                           std::ranges::find(arrivals.shipped, live.path) == arrivals.shipped.end() &&
                           std::ranges::find(paired, live.id) == paired.end() &&
                           shares_mod_id(live.mod_ids, item.mod_ids);
                });
            if (counterpart == current_.items.end()) {
                if (const content::RemovedPackFile* removed = removed_counterpart(item, arrivals)) {
                    arrivals.removed.push_back({item.path, item.mod_ids});
                    arrivals.removed_taken.push_back(removed->path);
                    continue;
                }
            }
            if (counterpart != current_.items.end() && counterpart->source != "pack") {
                if (counterpart->hash != item.hash)
                    return std::unexpected(
                        conflict("User content conflicts with updated pack: " + counterpart->name));
                kept.push_back(counterpart->id);
                continue;
            }
            if (counterpart != current_.items.end()) {
                item.enabled = counterpart->enabled;
                // The same id keeps a disabled file in its own place in the disabled store.
                item.id = counterpart->id;
                paired.push_back(counterpart->id);
            }
            arrivals.arriving.push_back(std::move(item));
        }
        for (const content::Item& item : current_.items)
            if (item.source == "pack" && std::ranges::find(kept, item.id) == kept.end())
                arrivals.dropped.push_back(item.id);
        return arrivals;
    }

    // The removal of a pack file that the new file `item` follows: one still held back and not
    // present, at the item's path, or of a mod sharing a mod id with it at a path the new version no
    // longer ships.
    const content::RemovedPackFile* removed_counterpart(const content::Item& item,
                                                        const Arrivals& arrivals) const {
        for (const content::RemovedPackFile& file : removed_) {
            if (!contains(current_.suppressed_pack_paths, file.path) ||
                contains(arrivals.removed_taken, file.path) ||
                std::ranges::any_of(current_.items, [&](const content::Item& live) {
                    return !live.missing && live.path == file.path;
                }))
                continue;
            if (file.path == item.path) return &file;
            if (item.kind == core::ContentKind::mod && !contains(arrivals.shipped, file.path) &&
                shares_mod_id(file.mod_ids, item.mod_ids))
                return &file;
        }
        return nullptr;
    }

    core::Backend& backend_;
    std::string id_;
    fs::path staged_;
    std::string version_;
    core::Instance live_;
    const PackServices* pack_ = nullptr;
    fs::path folder_;
    content::State current_;
    json metadata_;
    std::optional<std::string> loader_version_;
    fs::path work_;
    std::vector<PackAddition> additions_;
    std::vector<content::RemovedPackFile> removed_;      // the record of removals as read
    std::vector<content::RemovedPackFile> removed_now_;  // the new files that follow them
};

}  // namespace

core::Result<content::State> apply_pack_update_to_instance(core::Backend& backend,
                                                           std::string_view instance_id,
                                                           const fs::path& staged,
                                                           std::string_view version_id) {
    return PackUpdate(backend, instance_id, staged, version_id).run();
}

}  // namespace pellix::modpacks

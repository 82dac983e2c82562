#include "core/leftovers.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "core/instance_registry.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "core/tasks.h"
#include "platform/fs.h"

namespace pellix::core {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::ListedEntry;
using platform::UniqueFd;

namespace {

constexpr std::size_t kMaxDepth = 16;
constexpr std::size_t kUuidLength = 36;
constexpr std::string_view kPartSuffix = ".part";
// The sub-folders of an instance that the program writes into: unpacked natives and the copies of
// legacy assets. Everything else below an instance belongs to the game and the user.
constexpr std::array<std::string_view, 2> kWrittenInstanceFolders = {"natives", "resources"};
// "<data>/.cache-clear-<uuid>": a download cache moved aside to be deleted by a cache clear.
constexpr std::string_view kClearedCachePrefix = ".cache-clear-";
// temp/<prefix><uuid>: Java runtimes being unpacked, loader installers being run.
constexpr std::array<std::string_view, 2> kStagingPrefixes = {"java-", "loader-"};

using NameTest = bool (*)(std::string_view);

// `prefix`, a UUID in its hyphenated form, then `suffix`.
bool is_uuid_name(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() != prefix.size() + kUuidLength + suffix.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    return is_uuid_text(name.substr(prefix.size(), kUuidLength));
}

bool is_temp_file_name(std::string_view name) {
    return is_uuid_name(name, ".pellix-", kPartSuffix);
}

bool is_cache_temp_name(std::string_view name) {
    if (is_temp_file_name(name) || is_uuid_name(name, "", ".tmp")) return true;
    // "<stem>.<uuid>.part" with a stem of at least one character.
    if (name.size() < 2 + kUuidLength + kPartSuffix.size() || !name.ends_with(kPartSuffix)) return false;
    const std::size_t uuid_at = name.size() - kPartSuffix.size() - kUuidLength;
    return name[uuid_at - 1] == '.' && is_uuid_text(name.substr(uuid_at, kUuidLength));
}

// Removes the regular files of `folder` whose names pass `matches`, and with `depth` left does the
// same in its sub-folders.
void sweep_files(const UniqueFd& folder, NameTest matches, std::size_t depth) {
    auto entries = platform::list_folder_kinds(folder);
    if (!entries) return;
    for (const ListedEntry& entry : *entries) {
        if (entry.kind == EntryKind::regular && matches(entry.name)) {
            (void)platform::remove_file_at(folder, entry.name);
        } else if (entry.kind == EntryKind::folder && depth > 0) {
            if (auto inner = platform::open_folder_at(folder, entry.name))
                sweep_files(*inner, matches, depth - 1);
        }
    }
}

void sweep_named_folder(const UniqueFd& parent, std::string_view name, NameTest matches, std::size_t depth) {
    if (auto folder = platform::open_folder_at(parent, name)) sweep_files(*folder, matches, depth);
}

// A cache clear killed after moving the cache aside leaves the old cache in the data folder, where
// nothing would ever read or remove it; the user had asked for it to go.
void sweep_cleared_caches(const UniqueFd& data) {
    auto entries = platform::list_folder_kinds(data);
    if (!entries) return;
    for (const ListedEntry& entry : *entries)
        if (entry.kind == EntryKind::folder && is_uuid_name(entry.name, kClearedCachePrefix, ""))
            (void)remove_tree_at(data, entry.name);
}

void sweep_staging_folders(const UniqueFd& temp) {
    auto entries = platform::list_folder_kinds(temp);
    if (!entries) return;
    for (const ListedEntry& entry : *entries) {
        if (entry.kind != EntryKind::folder) continue;
        const bool staging = std::ranges::any_of(
            kStagingPrefixes, [&](std::string_view prefix) { return is_uuid_name(entry.name, prefix, ""); });
        if (staging) (void)remove_tree_at(temp, entry.name);
    }
}

bool holds_only_temp_files(const UniqueFd& journal) {
    auto entries = platform::list_folder_kinds(journal);
    return entries && std::ranges::all_of(*entries, [](const ListedEntry& entry) {
               return entry.kind == EntryKind::regular && is_temp_file_name(entry.name);
           });
}

bool holds_record(const UniqueFd& folder) {
    for (std::string_view marker : {kInstanceFileName, kPackInstanceFileName}) {
        auto kind = platform::entry_kind_at(folder, marker);
        if (kind && *kind == EntryKind::regular) return true;
    }
    return false;
}

void sweep_instance(const UniqueFd& instance) {
    sweep_files(instance, is_temp_file_name, 0);
    for (std::string_view name : kWrittenInstanceFolders)
        sweep_named_folder(instance, name, is_temp_file_name, kMaxDepth);
}

void sweep_root(const fs::path& root) {
    const auto folder = open_dir_no_follow(root, false);
    if (!folder) return;
    auto entries = platform::list_folder_kinds(*folder);
    if (!entries) return;
    for (const ListedEntry& entry : *entries) {
        if (entry.kind != EntryKind::folder) continue;
        if (is_uuid_name(entry.name, kJournalPrefix, "")) {
            const auto journal = platform::open_folder_at(*folder, entry.name);
            if (journal && holds_only_temp_files(*journal)) (void)remove_tree_at(*folder, entry.name);
            continue;
        }
        if (entry.name.starts_with(".") || !check_instance_id(entry.name)) continue;
        const auto instance = platform::open_folder_at(*folder, entry.name);
        if (instance && holds_record(*instance)) sweep_instance(*instance);
    }
}

}  // namespace

void sweep_leftovers(const fs::path& data_dir, std::span<const fs::path> instance_roots) {
    const auto data = open_dir_no_follow(data_dir, false);
    if (!data) return;
    // Beside settings.json and the other records of the data folder.
    sweep_files(*data, is_temp_file_name, 0);
    sweep_named_folder(*data, "wallpapers", is_temp_file_name, 0);
    sweep_named_folder(*data, "cache", is_cache_temp_name, kMaxDepth);
    sweep_cleared_caches(*data);
    if (auto temp = platform::open_folder_at(*data, "temp")) sweep_staging_folders(*temp);
    for (const fs::path& root : instance_roots)
        sweep_root(root);
}

}  // namespace pellix::core

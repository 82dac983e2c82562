#pragma once

// What the instance remembers of the pack files the player removed: the path each had and the mod
// ids it declared, so that a pack update knows a removed mod again under the new name its next
// version gives it, and leaves it out. Kept in .pellix-content/removed-pack-files.json; only a removed
// path that is still held back (State::suppressed_pack_paths) counts.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/change.h"
#include "content/state.h"
#include "core/error.h"

namespace pellix::content {

inline constexpr std::string_view kRemovedPackFilesFile = ".pellix-content/removed-pack-files.json";

struct RemovedPackFile {
    std::string path;
    std::vector<std::string> mod_ids;

    friend bool operator==(const RemovedPackFile&, const RemovedPackFile&) = default;
};

// The instance's record; a missing or damaged one is empty.
std::vector<RemovedPackFile> read_removed_pack_files(const std::filesystem::path& instance_folder);

// Adds to `change` the record as `stored` (the record as read) becomes with `added`, each of which
// takes the place of a stored entry of its path, less the paths `next` no longer holds back: a file
// prepared in the change's work folder takes the place of the old one (or the old one leaves when
// nothing is left), so the record lands with the change. A record that stays as it was is left alone.
core::Result<void> update_removed_pack_files(ContentChange& change,
                                             const std::filesystem::path& instance_folder,
                                             const std::vector<RemovedPackFile>& stored,
                                             std::span<const RemovedPackFile> added, const State& next);

}  // namespace pellix::content

#pragma once

#include <filesystem>
#include <span>

namespace pellix::core {

// Removes the temporary files and folders that operations ended by a crash or a kill left in the
// data folder and the instance roots. It runs once journal recovery is done and before the backend
// is handed to anything, so no operation of this process can own what it finds:
// - ".pellix-<uuid>.part" files (atomic writes, downloads and unpacked archive entries before their
//   rename) at the top of the data folder and of wallpapers/, anywhere in cache/, and in every
//   instance folder: at its top and anywhere in natives/ and resources/, the only sub-folders the
//   program writes into itself. In cache/ also the loader installers' "<stem>.<uuid>.part" copies
//   and the image cache's "<uuid>.tmp" downloads;
// - the staging folders temp/java-<uuid> and temp/loader-<uuid>;
// - a download cache that a cache clear moved aside to ".cache-clear-<uuid>" in the data folder;
// - a journal folder ".activity-<uuid>" of a root that holds nothing but ".pellix-<uuid>.part"
//   files: a transaction killed before its record was written, with nothing to recover. A journal
//   that holds anything else stays as recovery left it.
// An instance folder is a folder whose name is an instance id and that holds a record file. No link
// is followed, walks stop 16 folders deep, and a failure skips only what it concerns.
void sweep_leftovers(const std::filesystem::path& data_dir,
                     std::span<const std::filesystem::path> instance_roots);

}  // namespace pellix::core

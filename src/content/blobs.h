#pragma once

// The content blob store of an instance: one stored copy per distinct file content, named by the
// SHA-512 of its bytes, in .pellix-content/blobs. Restore points refer to their files by hash, so a
// file kept by many restore points is stored once.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "core/error.h"

namespace pellix::content {

inline constexpr std::string_view kBlobFolder = ".pellix-content/blobs";

// True for a well-formed blob name: 128 lower-case hexadecimal digits.
bool is_blob_name(std::string_view name);

// ".pellix-content/blobs/<hash>", relative to the instance folder. The hash must be a blob name.
std::string blob_relative_path(std::string_view sha512);

// Copies the regular file `source` to `destination` (whose folder is created) through a temporary
// file beside it, hashing the bytes as they pass. Only a copy whose SHA-512 equals `expected` is
// forced to the disk and renamed into place; otherwise nothing is left behind and the answer is
// false. A link, a folder or a FIFO as the source is refused, never followed.
core::Result<bool> copy_file_verified(const std::filesystem::path& source,
                                      const std::filesystem::path& destination, std::string_view expected);

// True when the instance's store holds a regular file for the hash; false for a malformed hash.
bool has_blob(const std::filesystem::path& instance_folder, std::string_view sha512);

// Keeps a copy of `source` in the store unless one is there already. False when the source's bytes
// do not have that hash (then nothing is stored); a malformed hash never matches.
core::Result<bool> store_blob(const std::filesystem::path& instance_folder,
                              const std::filesystem::path& source, std::string_view sha512);

// Deletes every blob whose hash is not in `keep`, and the temporary files that a killed copy left
// in the store. Any other entry (a folder, a link, a file of another name) is left alone. The
// caller holds the instance's busy mark, so no copy of this process is under way.
core::Result<void> delete_unreferenced_blobs(const std::filesystem::path& instance_folder,
                                             const std::set<std::string, std::less<>>& keep);

}  // namespace pellix::content

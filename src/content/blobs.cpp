/*
 * Keeps copies of files in an instance folder under the SHA-512 of their content, so equal content
 * is stored once. Storing first looks for the name, then copies through a temporary file that gets
 * its final name only after the digest matches. Cleanup goes through the same folder and deletes
 * blobs the caller no longer lists, along with leftover temporary files. The name check guards
 * each step: a digest becomes a path only after passing it.
 */
#include "content/blobs.h"

#include <array>
#include <span>

#include "core/files.h"
#include "core/hash.h"
#include "core/paths.h"
#include "platform/fs.h"

namespace pellix::content {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyChunk = 128 * 1024;
// 512 bits at four bits per hex digit make 128 characters.
constexpr std::size_t kSha512HexLength = 128;

// What TempFile names its files: ".pellix-<uuid>.part".
bool is_temporary_name(std::string_view name) {
    return name.starts_with(".pellix-") && name.ends_with(".part");
}

}  // namespace

// Upper-case digits are refused, so one digest has one file name. With only digits and a to f
// allowed, a name cannot contain a separator or a dot.
bool is_blob_name(std::string_view name) {
    if (name.size() != kSha512HexLength) return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string blob_relative_path(std::string_view sha512) {
    return std::string(kBlobFolder) + "/" + std::string(sha512);
}

// Hashes the same bytes it writes, so the digest describes the copy even if the source changes
// meanwhile. A mismatch returns false and leaves the destination untouched; errors are kept for
// failed reads and writes.
core::Result<bool> copy_file_verified(const fs::path& source, const fs::path& destination,
                                      std::string_view expected) {
    const platform::UniqueFd from = PELLIX_TRY(core::open_file_checked(source));
    platform::advise_sequential_read(from);
    const core::CheckedPath target = PELLIX_TRY(core::check_safe_path(destination, true));
    core::TempFile temp = PELLIX_TRY(core::create_temp_file(target.folder));

    core::StreamHash hash("sha512");
    std::array<char, kCopyChunk> chunk;
    while (true) {
        const std::size_t got = PELLIX_TRY(platform::read_some(from, std::span(chunk)));
        if (got == 0) break;
        const std::span<const char> bytes(chunk.data(), got);
        hash.update(bytes);
        PELLIX_TRY(platform::write_all(temp.file(), std::string_view(bytes.data(), bytes.size())));
    }
    if (PELLIX_TRY(hash.finish()) != expected) return false;  // the temporary file removes itself
    // Flushing before the rename keeps a crash from leaving the final name on incomplete data. The
    // temporary file is in the target's own folder, so the rename stays within one file system.
    PELLIX_TRY(temp.flush_to_disk());
    PELLIX_TRY(temp.rename_over(target.name));
    return true;
}

// Checks the name and the kind of file, not the content; an invalid digest or a failed lookup
// simply gives false.
bool has_blob(const fs::path& instance_folder, std::string_view sha512) {
    if (!is_blob_name(sha512)) return false;
    const auto path = core::validate_relative_path(instance_folder, blob_relative_path(sha512));
    if (!path) return false;
    const auto info = platform::path_info(*path, platform::FollowLinks::no);
    return info && info->kind == platform::EntryKind::regular;
}

// Returns true without opening the source when the blob exists. False means either a malformed
// digest or a source whose content does not match it.
core::Result<bool> store_blob(const fs::path& instance_folder, const fs::path& source,
                              std::string_view sha512) {
    if (!is_blob_name(sha512)) return false;
    if (has_blob(instance_folder, sha512)) return true;
    const fs::path blob =
        PELLIX_TRY(core::validate_relative_path(instance_folder, blob_relative_path(sha512)));
    return copy_file_verified(source, blob, sha512);
}

core::Result<void> delete_unreferenced_blobs(const fs::path& instance_folder,
                                             const std::set<std::string, std::less<>>& keep) {
    const fs::path store = PELLIX_TRY(core::validate_relative_path(instance_folder, kBlobFolder));
    auto folder = core::open_dir_no_follow(store, false);
    if (!folder) {
        if (folder.error().kind == platform::IoKind::not_found) return {};
        return std::unexpected(core::io_error_to_backend(folder.error()));
    }
    const auto entries = PELLIX_TRY(platform::list_folder_kinds(*folder));
    for (const platform::ListedEntry& entry : entries) {
        if (entry.kind != platform::EntryKind::regular) continue;
        const bool stale_blob = is_blob_name(entry.name) && !keep.contains(entry.name);
        // Files that fit neither pattern are left alone. A copy still in progress has a temporary
        // name as well, so cleanup must not overlap with store_blob on the same instance.
        if (!stale_blob && !is_temporary_name(entry.name)) continue;
        auto removed = platform::remove_file_at(*folder, entry.name);
        // A file that has already vanished counts as deleted. Any other failure stops the loop,
        // and earlier deletions stay in effect.
        if (!removed && removed.error().kind != platform::IoKind::not_found)
            return std::unexpected(core::io_error_to_backend(removed.error()));
    }
    return {};
}

}  // namespace pellix::content

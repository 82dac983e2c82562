#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/paths.h"
#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace pellix::core {

// Metadata files read from disk are capped at 64 MiB.
inline constexpr std::uint64_t kMetadataReadLimit = 64ull * 1024 * 1024;

// A ".pellix-<uuid>.part" file created beside the file it will replace. It removes itself when it
// is dropped unless it was released, which its owner does once the file has been renamed into place.
// It holds a handle of its own on its folder, so it may move and outlive the handle it was made from.
class TempFile {
  public:
    TempFile() = default;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::string& name() const { return name_; }
    // The open file, until flush_to_disk() or close().
    const platform::UniqueFd& file() const { return file_; }
    // The folder that holds it.
    const platform::UniqueFd& folder() const { return folder_; }

    // Forces the data to the disk and closes the file; a failure of either is returned.
    platform::IoResult<void> flush_to_disk();
    // Closes the file without forcing its data to the disk, for a caller that flushes a whole file
    // system once for many files.
    platform::IoResult<void> close();
    // Renames the file over `destination_name` in its folder and releases it. The destination must
    // be absent or a regular file.
    platform::IoResult<void> rename_over(std::string_view destination_name);
    // Closes and removes the file now, reporting a failed removal; afterwards nothing is left to do.
    platform::IoResult<void> remove();
    // The file is in place under another name and no longer this object's to remove.
    void release();

  private:
    friend platform::IoResult<TempFile> create_temp_file(const platform::UniqueFd& folder);
    TempFile(platform::UniqueFd folder, std::string name, platform::UniqueFd file);
    void discard() noexcept;

    platform::UniqueFd folder_;
    std::string name_;  // empty once released or removed
    platform::UniqueFd file_;
};

// A fresh temporary file in `folder`, open for reading and writing.
platform::IoResult<TempFile> create_temp_file(const platform::UniqueFd& folder);

// Writes the bytes to a temporary file beside `path`, forces them to disk and renames the file over
// `path`. A reader sees the old file or the new one, never a mixture; on failure nothing is left behind.
// A replaced file's permission bits carry over to the new one; a new file gets the default mode.
platform::IoResult<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Pretty JSON (two-space indentation) written with write_file_atomic.
Result<void> write_json_pretty(const std::filesystem::path& path, const nlohmann::json& value);
Result<void> write_json_pretty(const std::filesystem::path& path, const nlohmann::ordered_json& value);

// The whole file, refused above 64 MiB before anything is read.
platform::IoResult<std::string> read_json_limited(const std::filesystem::path& path);

// Opens the final name of a checked path for reading; anything but a regular file is refused.
// Never blocks on a FIFO.
platform::IoResult<platform::UniqueFd> open_regular_file(const CheckedPath& path);
platform::IoResult<platform::UniqueFd> open_file_checked(const std::filesystem::path& path);

// Opens a file for writing, creating it and its folders; refuses anything but a regular file with a
// single link, and truncates it.
platform::IoResult<platform::UniqueFd> create_file_no_links(const std::filesystem::path& path);

// Copies through a temporary file as write_file_atomic writes, with the same treatment of a
// replaced file's permission bits.
platform::IoResult<void> copy_file_atomic(const std::filesystem::path& source,
                                          const std::filesystem::path& destination);

// Renames a file or a whole folder. The destination's folder must exist; links are refused on
// both sides, and so is an existing folder as the destination.
platform::IoResult<void> rename_checked(const std::filesystem::path& source,
                                        const std::filesystem::path& destination);

// Renames `source_name` (in the destination's folder) over the destination, which must be absent or
// a regular file.
platform::IoResult<void> rename_over_regular_file(const CheckedPath& destination,
                                                  std::string_view source_name);

// Removes a file by name without following a link in it.
platform::IoResult<void> remove_file_nofollow(const std::filesystem::path& path);

}  // namespace pellix::core

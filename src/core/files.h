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

// A ".pellix-<uuid>.part" file created beside the file it will replace.
struct TempFile {
    std::string name;
    platform::UniqueFd file;
};

platform::IoResult<TempFile> create_temp_file(const platform::UniqueFd& folder);

// Writes the bytes to a temporary file beside `path`, forces them to disk and renames the file over
// `path`. A reader sees the old file or the new one, never a mixture; on failure nothing is left behind.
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

platform::IoResult<void> copy_file_atomic(const std::filesystem::path& source, const std::filesystem::path& destination);

// Renames a file or a whole folder. The destination's folder must exist; links are refused on
// both sides, and so is an existing folder as the destination.
platform::IoResult<void> rename_checked(const std::filesystem::path& source, const std::filesystem::path& destination);

// Renames `source_name` (in the destination's folder) over the destination, which must be absent or
// a regular file.
platform::IoResult<void> rename_over_regular_file(const CheckedPath& destination, std::string_view source_name);

// Removes a file by name without following a link in it.
platform::IoResult<void> remove_file_nofollow(const std::filesystem::path& path);

}  // namespace pellix::core

#pragma once

// What a content archive (a mod JAR, a resource, data or shader pack ZIP) says about itself, read
// from its metadata files without unpacking it. Archives are outside input: every size is bounded
// and odd metadata gives an inspection or a clear refusal.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "content/state.h"
#include "core/error.h"
#include "platform/unique_fd.h"

namespace pellix::content {

// The largest archive inspected.
inline constexpr std::uint64_t kArchiveSizeLimit = 512ull << 20;
// The most entries an inspected archive may have.
inline constexpr std::uint64_t kArchiveEntryLimit = 100'000;
// The largest metadata file read out of an archive.
inline constexpr std::uint64_t kMetadataEntryLimit = 1ull << 20;

// The kind, name, version, loader, game version, mod ids and declared dependencies of the archive
// at `path`; `file` is the path as given, `compatibility` "possible" and no issue (comparing with an
// instance is the caller's). A link, a FIFO or a device is refused, never followed. Failures are
// code "content_archive": "Unsupported file type" (not .jar or .zip), "Select a regular JAR or ZIP
// smaller than 512 MB", "Archive has too many entries", "Archive metadata is too large", "Invalid
// archive", "No supported mod, shader or pack metadata found", and for metadata that cannot be read
// "Invalid mod metadata: <the JSON reader's account>", "Invalid mods.toml: <the TOML reader's>" or
// "Invalid <file name>" for a file whose top level has the wrong shape.
core::Result<ArchiveInspection> read_archive_metadata(const std::filesystem::path& path);

// The same for a file the caller has opened already (for example to hash it from the same handle);
// `path` is only its name, for the extension, the fallback name and `file`.
core::Result<ArchiveInspection> read_archive_metadata(const platform::UniqueFd& file,
                                                      const std::filesystem::path& path);

// True for a name ending in ".jar" or ".zip", in any letter case: the files content inspection reads.
bool has_archive_extension(const std::filesystem::path& path);

}  // namespace pellix::content

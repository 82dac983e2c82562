#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/unique_fd.h"

namespace pellix::net {

// What the headers of one ZIP entry say. Nothing of its data has been read.
struct ZipEntryHeader {
    // The stored name as UTF-8, or its raw bytes when they are not UTF-8.
    std::string name;
    // The uncompressed size the headers declare.
    std::uint64_t declared_size = 0;
    // The entry's Unix mode makes it a symbolic link.
    bool link = false;
    // The entry's Unix mode makes it a device, a FIFO or a socket.
    bool special = false;
    bool encrypted = false;
};

// A ZIP archive read entry by entry in the order of its central directory, for callers that check
// every header before they write anything and then stream selected entries. Each pass over the
// archive is a reader of its own on the same open file. Failures are code "archive" with the
// reader's text; a failure of open() means the file is no readable ZIP archive.
class ZipReader {
  public:
    static core::Result<ZipReader> open(const platform::UniqueFd& file);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    // The next entry's header; nullptr after the last one. The header stays valid until the next call.
    core::Result<const ZipEntryHeader*> next();

    // Reads the current entry's data into `buffer`; 0 once it has all been read. The reader's own
    // checks of the data (its CRC-32 and its length against the headers) fail here, so an entry
    // that ends before its declared size is an error, never a short success.
    core::Result<std::size_t> read(std::span<char> buffer);

    struct State;

  private:
    explicit ZipReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// One record of a ZIP archive's central directory exactly as stored: the name's raw bytes (no
// separator or character conversion), the declared uncompressed size and the external attributes,
// whose upper 16 bits hold a Unix mode when the archive was made on Unix.
struct ZipDirectoryRecord {
    std::string raw_name;
    std::uint64_t declared_size = 0;
    std::uint32_t external_attributes = 0;
};

// The central directory of the archive, records in stored order, ZIP64 sizes and counts included.
// Readers convert names (a "\\" becomes "/", for one); checks of what an archive really says look
// here. A directory that cannot be found or read is code "archive".
core::Result<std::vector<ZipDirectoryRecord>> read_zip_directory(const platform::UniqueFd& file);

inline constexpr std::string_view kZipEntryTruncated = "Archive entry is truncated";

}  // namespace pellix::net

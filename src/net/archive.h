#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "core/error.h"
#include "core/runtime.h"

namespace pellix::net {

// The bounds of one expansion.
struct ArchiveLimits {
    std::uint64_t max_entries = 0;     // most entries the archive may have
    std::uint64_t max_entry_size = 0;  // largest declared size of one entry, and most bytes it may yield
    std::uint64_t max_total_size = 0;  // largest sum of the declared sizes of all entries
};

// The bounds every caller uses.
inline constexpr ArchiveLimits kArchiveLimits{200'000, 4ull << 30, 32ull << 30};

// Free space required beyond the archive's declared total.
inline constexpr std::uint64_t kArchiveSpaceReserve = 64ull << 20;

// Entries are streamed through one buffer of this size; the cancel flag is read before each chunk.
inline constexpr std::size_t kArchiveCopyChunk = 128 * 1024;

// Unpacks the ZIP archive at `archive` into `destination` (created when missing) without letting it
// escape that folder. The whole archive is checked first — entry count, declared sizes, names,
// links, duplicates that differ only in case — and the free space after it; only then is anything
// written. Each file is written to a temporary name beside its place and renamed there once its
// data has checked out, so a failing entry leaves neither a partial file nor a temporary one; what
// earlier entries wrote stays for the caller to clean up. Entries under "META-INF/" are not written,
// nor those whose name starts with one of `exclude` (natives archives list such prefixes); they are
// still checked. A ZIP archive of many files is written by up to four threads at once: the calling
// one and helpers from `blocking` (ThreadPool::share_work, so a busy pool only means fewer helpers,
// and the call is safe on a thread of that very pool); an error is still that of the first failing
// entry, and every entry before it is written. Blocking: run it on the blocking pool, and hand that
// pool in.
core::Result<void> expand_archive(const std::filesystem::path& archive,
                                  const std::filesystem::path& destination, const core::CancelFlag& cancel,
                                  core::ThreadPool& blocking, const ArchiveLimits& limits = kArchiveLimits,
                                  std::span<const std::string> exclude = {});

// The same for a tar archive, gzip-compressed or plain (the form Java runtimes for Linux come in).
// Execute bits of files are kept. Symbolic links are recreated when their target stays inside the
// destination, hard links when they name a file the archive wrote before; any other link, an entry
// placed beneath a link, and device, FIFO or socket entries refuse the archive before anything is
// written. Names starting with "./" count without it; "META-INF/" is not special here.
core::Result<void> expand_tar_archive(const std::filesystem::path& archive,
                                      const std::filesystem::path& destination,
                                      const core::CancelFlag& cancel,
                                      const ArchiveLimits& limits = kArchiveLimits);

}  // namespace pellix::net

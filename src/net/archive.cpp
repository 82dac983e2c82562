#include "net/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/files.h"
#include "core/paths.h"
#include "net/archive_locale.h"
#include "net/archive_names.h"
#include "platform/disk_space.h"
#include "platform/fs.h"
#include "platform/fs_extract.h"

namespace pellix::net {

namespace {

using core::BackendError;
using core::Result;
using platform::EntryKind;
using platform::IoError;
using platform::UniqueFd;
namespace fs = std::filesystem;

constexpr std::string_view kTooManyEntries = "Archive has too many entries";
constexpr std::string_view kSizeOverflow = "Archive size overflow";
constexpr std::string_view kTooLarge = "Archive exceeds the supported file count or expanded size";
constexpr std::string_view kLinksOrDuplicates = "Archive has symbolic links or duplicate paths";
constexpr std::string_view kLinkOutside = "Archive has a link that points outside its folder";
constexpr std::string_view kSpecialEntry = "Archive has an entry that is not a file, folder or link";
constexpr std::string_view kUnreadableName = "Archive entry has no readable name";
constexpr std::string_view kEncrypted = "Archive entry is encrypted";
constexpr std::string_view kNoSpace = "Not enough free space to expand this archive";
constexpr std::string_view kTruncated = "Archive entry is truncated";
constexpr std::string_view kSizeMismatch = "Archive expanded size does not match its metadata";

// How libarchive's ZIP reader words an entry whose data ended before its declared size.
constexpr std::string_view kReaderShortData = "ZIP uncompressed data is wrong size";

enum class Format { zip, tar };

enum class Kind { folder, file, symlink, hardlink };

struct ReaderDeleter {
    void operator()(struct archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<struct archive, ReaderDeleter>;

std::string reader_text(struct archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr && *text != '\0' ? text : "Unreadable archive";
}

BackendError archive_error(struct archive* reader) {
    return BackendError(core::codes::kArchive, reader_text(reader));
}

Result<void> fail(std::string_view code, std::string_view message) {
    return std::unexpected(BackendError(code, message));
}

// The archive's bytes as one reader sees them: read at that reader's own offset, so that several
// readers can walk one open file at once. Blocks are small because a ZIP reader reads a block for
// every entry header it passes, whether or not it then reads the entry's data.
class Source {
  public:
    Source(const UniqueFd& file, std::uint64_t size) : file_(file), size_(size), block_(kReadBlock) {}

    static la_ssize_t read(struct archive* reader, void* data, const void** buffer) {
        auto& self = *static_cast<Source*>(data);
        const auto got = platform::read_at(self.file_, self.block_, self.offset_);
        if (!got) {
            archive_set_error(reader, got.error().os_error != 0 ? got.error().os_error : EIO, "%s",
                              got.error().text.c_str());
            return ARCHIVE_FATAL;
        }
        self.offset_ += *got;
        *buffer = self.block_.data();
        return static_cast<la_ssize_t>(*got);
    }

    static la_int64_t seek(struct archive*, void* data, la_int64_t offset, int whence) {
        auto& self = *static_cast<Source*>(data);
        const auto base = whence == SEEK_SET   ? la_int64_t{0}
                          : whence == SEEK_CUR ? static_cast<la_int64_t>(self.offset_)
                                               : static_cast<la_int64_t>(self.size_);
        if (offset < -base) return ARCHIVE_FATAL;
        self.offset_ = static_cast<std::uint64_t>(base + offset);
        return static_cast<la_int64_t>(self.offset_);
    }

    static la_int64_t skip(struct archive*, void* data, la_int64_t request) {
        auto& self = *static_cast<Source*>(data);
        const std::uint64_t left = self.offset_ < self.size_ ? self.size_ - self.offset_ : 0;
        const std::uint64_t skipped = request <= 0 ? 0 : std::min(left, static_cast<std::uint64_t>(request));
        self.offset_ += skipped;
        return static_cast<la_int64_t>(skipped);
    }

  private:
    static constexpr std::size_t kReadBlock = 16 * 1024;

    const UniqueFd& file_;
    std::uint64_t size_;
    std::uint64_t offset_ = 0;
    std::vector<char> block_;
};

// A reader together with the source it reads; the reader goes first.
struct OpenedReader {
    std::unique_ptr<Source> source;
    Reader reader;

    struct archive* get() const {
        return reader.get();
    }
};

Result<OpenedReader> open_reader(const UniqueFd& file, Format format) {
    const auto info = PELLIX_TRY(platform::stat_file(file));
    OpenedReader opened{std::make_unique<Source>(file, info.size), Reader(archive_read_new())};
    struct archive* reader = opened.get();
    PELLIX_CHECK(reader != nullptr);
    if (format == Format::zip) {
        archive_read_support_format_zip_seekable(reader);
    } else {
        archive_read_support_format_tar(reader);
        archive_read_support_filter_gzip(reader);
    }
    archive_read_set_callback_data(reader, opened.source.get());
    archive_read_set_read_callback(reader, &Source::read);
    archive_read_set_seek_callback(reader, &Source::seek);
    archive_read_set_skip_callback(reader, &Source::skip);
    if (archive_read_open1(reader) != ARCHIVE_OK) return std::unexpected(archive_error(reader));
    return opened;
}

// The next header, nullptr at the end of the archive. A warning (such as a name that could not be
// converted) is not a failure; the entry is read as it stands.
Result<struct archive_entry*> next_entry(struct archive* reader) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) return nullptr;
    if (status < ARCHIVE_WARN) return std::unexpected(archive_error(reader));
    return entry;
}

// The entry's name as UTF-8, or its raw bytes when they are not UTF-8; nullopt when the reader
// has no name for it at all.
std::optional<std::string_view> stored_name(struct archive_entry* entry) {
    const char* name = archive_entry_pathname_utf8(entry);
    if (name == nullptr) name = archive_entry_pathname(entry);
    if (name == nullptr) return std::nullopt;
    return std::string_view(name);
}

std::string_view link_text(const char* utf8, const char* raw) {
    const char* text = utf8 != nullptr ? utf8 : raw;
    return text != nullptr ? std::string_view(text) : std::string_view();
}

std::string_view stripped_name(std::string_view stored, Format format) {
    return format == Format::zip ? archive_names::strip_zip_name(stored)
                                 : archive_names::strip_tar_name(stored);
}

// Jar metadata in natives archives is never written.
bool is_skipped(std::string_view stripped, Format format) {
    return format == Format::zip && stripped.size() >= 9 && stripped.starts_with("META-INF/");
}

// What an entry becomes on disk; nullopt for entry types nothing is made of.
std::optional<Kind> kind_of(struct archive_entry* entry, std::string_view stored, Format format) {
    const auto type = archive_entry_filetype(entry);
    if (format == Format::zip) {
        if (type == AE_IFLNK) return Kind::symlink;
        if (stored.ends_with('/') || stored.ends_with('\\') || type == AE_IFDIR) return Kind::folder;
        return Kind::file;
    }
    if (archive_entry_hardlink(entry) != nullptr) return Kind::hardlink;
    switch (type) {
        case AE_IFREG:
            return Kind::file;
        case AE_IFDIR:
            return Kind::folder;
        case AE_IFLNK:
            return Kind::symlink;
        default:
            return std::nullopt;
    }
}

std::uint64_t declared_size(struct archive_entry* entry) {
    if (!archive_entry_size_is_set(entry)) return 0;
    const auto size = archive_entry_size(entry);
    // A negative size cannot be honest; it counts as larger than any limit.
    return size < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(size);
}

// Everything the validation pass learns about the archive.
class Validation {
  public:
    Validation(Format format, const fs::path& destination, const ArchiveLimits& limits)
        : format_(format), destination_(destination), limits_(limits) {}

    // Checks one entry; nothing is written.
    Result<void> check(struct archive_entry* entry) {
        if (archive_entry_is_encrypted(entry)) return fail(core::codes::kArchive, kEncrypted);

        const std::uint64_t size = declared_size(entry);
        if (size > std::numeric_limits<std::uint64_t>::max() - total_)
            return fail(core::codes::kArchiveLimit, kSizeOverflow);
        total_ += size;
        if (size > limits_.max_entry_size || total_ > limits_.max_total_size)
            return fail(core::codes::kArchiveLimit, kTooLarge);

        const auto named = stored_name(entry);
        if (!named) return fail(core::codes::kArchive, kUnreadableName);
        const std::string_view stored = *named;
        const std::string_view name = stripped_name(stored, format_);
        if (name.empty()) return {};
        PELLIX_TRY(core::validate_relative_path(destination_, name));

        const auto kind = kind_of(entry, stored, format_);
        if (!kind) return fail(core::codes::kArchive, kSpecialEntry);
        if (*kind == Kind::symlink && format_ == Format::zip)
            return fail(core::codes::kArchive, kLinksOrDuplicates);

        std::string lowered = archive_names::lower_name(name);
        if (format_ == Format::tar) PELLIX_TRY(check_tar_link(entry, *kind, name, lowered));
        if (!kinds_.emplace(std::move(lowered), *kind).second)
            return fail(core::codes::kArchive, kLinksOrDuplicates);
        if (*kind == Kind::file) ++files_;
        return {};
    }

    // Checks that need every entry: nothing may be placed beneath a symbolic link of the archive,
    // or writing it would go wherever the link points.
    Result<void> finish() const {
        if (links_.empty()) return {};
        for (const auto& [name, kind] : kinds_) {
            for (std::size_t slash = name.find('/'); slash != std::string::npos;
                 slash = name.find('/', slash + 1))
                if (links_.contains(name.substr(0, slash)))
                    return fail(core::codes::kArchive, kLinksOrDuplicates);
        }
        return {};
    }

    std::uint64_t total() const { return total_; }
    std::uint64_t files() const { return files_; }

  private:
    Result<void> check_tar_link(struct archive_entry* entry, Kind kind, std::string_view name,
                                const std::string& lowered) {
        if (kind == Kind::symlink) {
            const auto target = link_text(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry));
            if (!archive_names::link_stays_inside(name, target))
                return fail(core::codes::kArchive, kLinkOutside);
            links_.insert(lowered);
        } else if (kind == Kind::hardlink) {
            const auto stored = link_text(archive_entry_hardlink_utf8(entry), archive_entry_hardlink(entry));
            // Only a file the archive wrote before can be linked: never anything outside. Its
            // name has passed the checks of its own entry.
            const auto found = kinds_.find(archive_names::lower_name(archive_names::strip_tar_name(stored)));
            if (found == kinds_.end() || found->second != Kind::file)
                return fail(core::codes::kArchive, kLinkOutside);
        }
        return {};
    }

    Format format_;
    const fs::path& destination_;
    const ArchiveLimits& limits_;
    std::uint64_t total_ = 0;
    std::uint64_t files_ = 0;
    std::unordered_map<std::string, Kind> kinds_;
    std::unordered_set<std::string> links_;
};

// What the validation pass found out about an archive that passed it.
struct Summary {
    std::uint64_t entries = 0;
    std::uint64_t total = 0;  // the sum of the declared sizes
    std::uint64_t files = 0;  // file entries
};

// Reads every header once. The entry count is checked before any other finding is reported, so
// an archive with too many entries is always refused as such.
Result<Summary> validate(const UniqueFd& file, Format format, const fs::path& destination,
                         const ArchiveLimits& limits, const core::CancelFlag& cancel) {
    auto reader = PELLIX_TRY(open_reader(file, format));
    Validation validation(format, destination, limits);
    std::optional<BackendError> finding;
    std::uint64_t count = 0;
    for (;;) {
        PELLIX_TRY(cancel.check());
        auto entry = next_entry(reader.get());
        if (!entry) return std::unexpected(finding ? *finding : entry.error());
        if (*entry == nullptr) break;
        if (++count > limits.max_entries)
            return std::unexpected(BackendError(core::codes::kArchiveLimit, kTooManyEntries));
        if (finding) continue;
        if (auto checked = validation.check(*entry); !checked) finding = std::move(checked).error();
    }
    if (finding) return std::unexpected(*finding);
    PELLIX_TRY(validation.finish());
    return Summary{count, validation.total(), validation.files()};
}

Result<void> check_free_space(const UniqueFd& destination, std::uint64_t total) {
    const std::uint64_t required = total > std::numeric_limits<std::uint64_t>::max() - kArchiveSpaceReserve
                                       ? std::numeric_limits<std::uint64_t>::max()
                                       : total + kArchiveSpaceReserve;
    const auto available = platform::free_space(destination);
    // A volume whose free space cannot be read is written to anyway; a full disk then fails the write.
    if (available && *available < required) return fail(core::codes::kDiskSpace, kNoSpace);
    return {};
}

// The place of a file entry must be free or hold a plain file with a single link: writing over a
// second link would change a file outside the destination.
platform::IoResult<void> check_file_target(const core::CheckedPath& target) {
    const auto kind = PELLIX_TRY(platform::entry_kind_at(target.folder, target.name));
    if (kind == EntryKind::absent) return {};
    if (kind != EntryKind::regular) return std::unexpected(IoError::unsafe_path());
    const auto existing =
        PELLIX_TRY(platform::open_file_at(target.folder, target.name, platform::FileAccess::read));
    const auto info = PELLIX_TRY(platform::stat_file(existing));
    if (info.links > 1) return std::unexpected(IoError::unsafe_path());
    return {};
}

struct Extraction {
    struct archive* reader;
    const core::CancelFlag& cancel;
    const ArchiveLimits& limits;
    std::vector<char>& buffer;
    fs::path place_parent = {};
    core::CheckedPath place = {};
    // With several workers: the index of the entry being written, and the lowest index at which
    // any worker has failed. An entry after a failure is given up; its result is never reported.
    std::uint64_t index = 0;
    const std::atomic<std::uint64_t>* failed_at = nullptr;

    Result<void> check_going() const {
        PELLIX_TRY(cancel.check());
        if (failed_at != nullptr && index > failed_at->load(std::memory_order_relaxed))
            return std::unexpected(core::cancelled_error());
        return {};
    }
};

// The opened folder and final name of a file to write. Consecutive files of one folder reuse the
// folder opened for the first of them: it was opened without following links, and every name is
// used only inside it, so nothing that happens to the path above it later can redirect a write.
platform::IoResult<const core::CheckedPath*> open_place(Extraction& x, const fs::path& path) {
    auto parent = path.parent_path();
    if (!x.place.folder || parent != x.place_parent) {
        x.place = PELLIX_TRY(core::check_safe_path(path, true));
        x.place_parent = std::move(parent);
    }
    x.place.name = path.filename().string();
    return &x.place;
}

Result<void> write_file(Extraction& x, struct archive_entry* entry, const fs::path& path) {
    const std::uint64_t declared = declared_size(entry);
    const core::CheckedPath& target = *PELLIX_TRY(open_place(x, path));
    PELLIX_TRY(check_file_target(target));

    auto temp = PELLIX_TRY(core::create_temp_file(target.folder));

    std::uint64_t written = 0;
    for (;;) {
        PELLIX_TRY(x.check_going());
        const la_ssize_t got = archive_read_data(x.reader, x.buffer.data(), x.buffer.size());
        if (got < 0) {
            // The reader compares the bytes it produced with the declared size only once the data
            // has ended; a shortfall it reports is a truncated entry, not a damaged one.
            if (written < declared && reader_text(x.reader).starts_with(kReaderShortData))
                return fail(core::codes::kArchive, kTruncated);
            // The reader's other checks (CRC-32 among them) end here as read errors.
            return std::unexpected(core::io_error_to_backend(
                IoError::custom(platform::IoKind::invalid_data, reader_text(x.reader))));
        }
        if (got == 0) break;
        const auto chunk = static_cast<std::uint64_t>(got);
        if (chunk > declared - written || written + chunk > x.limits.max_entry_size)
            return fail(core::codes::kArchiveLimit, kSizeMismatch);
        PELLIX_TRY(platform::write_all(temp.file(), std::string_view(x.buffer.data(), chunk)));
        written += chunk;
    }
    if (written != declared) return fail(core::codes::kArchive, kTruncated);

    // Execute bits follow the archive where its mode has them; read bits, never set-ID bits.
    if ((archive_entry_mode(entry) & 0111) != 0) {
        const auto info = PELLIX_TRY(platform::stat_file(temp.file()));
        const std::uint32_t mode = info.permissions & 0777;
        PELLIX_TRY(platform::set_file_mode(temp.file(), mode | ((mode & 0444) >> 2)));
    }
    PELLIX_TRY(temp.close());
    PELLIX_TRY(temp.rename_over(target.name));
    return {};
}

Result<void> write_symlink(struct archive_entry* entry, const fs::path& path) {
    const auto target = link_text(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry));
    const auto place = PELLIX_TRY(core::check_safe_path(path, true));
    return core::from_io(platform::make_symlink_at(place.folder, place.name, target));
}

Result<void> write_hard_link(struct archive_entry* entry, const fs::path& destination, const fs::path& path) {
    const auto stored = link_text(archive_entry_hardlink_utf8(entry), archive_entry_hardlink(entry));
    const auto source_path =
        PELLIX_TRY(core::validate_relative_path(destination, archive_names::strip_tar_name(stored)));
    const auto source = PELLIX_TRY(core::check_safe_path(source_path, false));
    const auto place = PELLIX_TRY(core::check_safe_path(path, true));
    return core::from_io(platform::make_hard_link_at(source.folder, source.name, place.folder, place.name));
}

bool is_excluded(std::string_view name, std::span<const std::string> exclude) {
    for (const std::string& prefix : exclude)
        if (!prefix.empty() && name.starts_with(prefix)) return true;
    return false;
}

// Writes what one entry stands for; entries that are skipped or excluded write nothing.
Result<void> extract_entry(Extraction& x, struct archive_entry* entry, Format format,
                           const fs::path& destination, std::span<const std::string> exclude) {
    // Every entry has a name here: the validation pass refused the archive otherwise.
    const auto named = stored_name(entry);
    PELLIX_CHECK(named.has_value());
    const std::string_view stored = *named;
    const std::string_view name = stripped_name(stored, format);
    if (name.empty() || is_skipped(name, format) || is_excluded(name, exclude)) return {};
    const auto path = PELLIX_TRY(core::validate_relative_path(destination, name));

    // The validation pass has refused every entry kind_of() has no answer for.
    const auto kind = kind_of(entry, stored, format);
    PELLIX_CHECK(kind.has_value());
    switch (*kind) {
        case Kind::folder:
            return core::from_io(core::create_dir_safe(path));
        case Kind::file:
            return write_file(x, entry, path);
        case Kind::symlink:
            return write_symlink(entry, path);
        case Kind::hardlink:
            return write_hard_link(entry, destination, path);
    }
    return {};
}

Result<void> extract(const UniqueFd& file, Format format, const fs::path& destination,
                     const ArchiveLimits& limits, const core::CancelFlag& cancel,
                     std::span<const std::string> exclude) {
    auto reader = PELLIX_TRY(open_reader(file, format));
    std::vector<char> buffer(kArchiveCopyChunk);
    Extraction x{reader.get(), cancel, limits, buffer};
    for (;;) {
        PELLIX_TRY(cancel.check());
        auto* entry = PELLIX_TRY(next_entry(reader.get()));
        if (entry == nullptr) return {};
        PELLIX_TRY(extract_entry(x, entry, format, destination, exclude));
    }
}

// Inflating is what an expansion of many files spends its time on, so a ZIP archive with enough
// of them is written by several workers. Each walks the archive with a reader of its own and
// takes every entry no other worker has taken yet, so a large entry holds up only its own worker.
// A failure stops the workers at the entries after it, but those before it are still written, so
// the error reported is the one of the first failing entry, as when one worker writes them all.
constexpr unsigned kZipWorkers = 4;
constexpr std::uint64_t kFilesPerWorker = 16;

class ParallelExtraction {
  public:
    ParallelExtraction(const UniqueFd& file, const fs::path& destination, const ArchiveLimits& limits,
                       const core::CancelFlag& cancel, std::span<const std::string> exclude,
                       std::uint64_t entries)
        : file_(file),
          destination_(destination),
          limits_(limits),
          cancel_(cancel),
          exclude_(exclude),
          taken_(entries) {}

    // The calling thread works with up to `workers - 1` helpers from `pool`. A helper the pool cannot
    // start in time never runs; the workers that do run take every entry between them.
    Result<void> run(core::ThreadPool& pool, unsigned workers) {
        pool.share_work(workers - 1, [this] { work(); });
        const std::lock_guard lock(mutex_);
        if (failure_) return std::unexpected(failure_->second);
        return {};
    }

  private:
    void work() {
        const Utf8LocaleScope locale;
        auto reader = open_reader(file_, Format::zip);
        if (!reader) return record(0, std::move(reader).error());
        std::vector<char> buffer(kArchiveCopyChunk);
        Extraction x{reader->get(), cancel_, limits_, buffer};
        x.failed_at = &failed_at_;
        for (std::uint64_t index = 0; index <= failed_at_.load(std::memory_order_relaxed); ++index) {
            x.index = index;
            if (auto going = x.check_going(); !going) return record(index, std::move(going).error());
            auto entry = next_entry(reader->get());
            if (!entry) return record(index, std::move(entry).error());
            if (*entry == nullptr) return;
            // The archive's file changed under us since the validation pass counted its entries.
            if (index >= taken_.size())
                return record(index, BackendError(core::codes::kArchive, kTooManyEntries));
            if (taken_[index].exchange(true, std::memory_order_relaxed)) continue;
            if (auto done = extract_entry(x, *entry, Format::zip, destination_, exclude_); !done)
                return record(index, std::move(done).error());
        }
    }

    void record(std::uint64_t index, BackendError error) {
        const std::lock_guard lock(mutex_);
        if (failure_ && failure_->first <= index) return;
        failure_.emplace(index, std::move(error));
        failed_at_.store(index, std::memory_order_relaxed);
    }

    const UniqueFd& file_;
    const fs::path& destination_;
    const ArchiveLimits& limits_;
    const core::CancelFlag& cancel_;
    std::span<const std::string> exclude_;
    std::vector<std::atomic<bool>> taken_;
    std::atomic<std::uint64_t> failed_at_{std::numeric_limits<std::uint64_t>::max()};
    std::mutex mutex_;
    std::optional<std::pair<std::uint64_t, BackendError>> failure_;
};

unsigned zip_workers(const Summary& summary) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t wanted = std::max<std::uint64_t>(1, summary.files / kFilesPerWorker);
    return static_cast<unsigned>(std::min<std::uint64_t>({kZipWorkers, cores, wanted}));
}

// `helpers` lends the extra workers of a ZIP archive of many files; a tar archive, one compressed
// stream that only one reader can walk, passes null.
Result<void> expand(const fs::path& archive, const fs::path& destination, const core::CancelFlag& cancel,
                    core::ThreadPool* helpers, const ArchiveLimits& limits, Format format,
                    std::span<const std::string> exclude) {
    const Utf8LocaleScope locale;
    const auto file = PELLIX_TRY(core::open_file_checked(archive));
    const Summary summary = PELLIX_TRY(validate(file, format, destination, limits, cancel));
    const auto folder = PELLIX_TRY(core::open_dir_no_follow(destination, true));
    PELLIX_TRY(check_free_space(folder, summary.total));
    if (const unsigned workers = helpers != nullptr ? zip_workers(summary) : 1; workers > 1)
        return ParallelExtraction(file, destination, limits, cancel, exclude, summary.entries)
            .run(*helpers, workers);
    return extract(file, format, destination, limits, cancel, exclude);
}

}  // namespace

Result<void> expand_archive(const fs::path& archive, const fs::path& destination,
                            const core::CancelFlag& cancel, core::ThreadPool& blocking,
                            const ArchiveLimits& limits, std::span<const std::string> exclude) {
    return expand(archive, destination, cancel, &blocking, limits, Format::zip, exclude);
}

Result<void> expand_tar_archive(const fs::path& archive, const fs::path& destination,
                                const core::CancelFlag& cancel, const ArchiveLimits& limits) {
    return expand(archive, destination, cancel, nullptr, limits, Format::tar, {});
}

}  // namespace pellix::net

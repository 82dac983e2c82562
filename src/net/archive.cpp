#include "net/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

Result<Reader> open_reader(const UniqueFd& file, Format format) {
    PELLIX_TRY(platform::seek_file(file, 0));
    Reader reader(archive_read_new());
    PELLIX_CHECK(reader != nullptr);
    if (format == Format::zip) {
        archive_read_support_format_zip_seekable(reader.get());
    } else {
        archive_read_support_format_tar(reader.get());
        archive_read_support_filter_gzip(reader.get());
    }
    if (archive_read_open_fd(reader.get(), file.get(), kArchiveCopyChunk) != ARCHIVE_OK)
        return std::unexpected(archive_error(reader.get()));
    return reader;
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
    std::unordered_map<std::string, Kind> kinds_;
    std::unordered_set<std::string> links_;
};

// Reads every header once. The entry count is checked before any other finding is reported, so
// an archive with too many entries is always refused as such.
Result<std::uint64_t> validate(const UniqueFd& file, Format format, const fs::path& destination,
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
    return validation.total();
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
        PELLIX_TRY(x.cancel.check());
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

        // Every entry has a name here: the validation pass refused the archive otherwise.
        const auto named = stored_name(entry);
        PELLIX_CHECK(named.has_value());
        const std::string_view stored = *named;
        const std::string_view name = stripped_name(stored, format);
        if (name.empty() || is_skipped(name, format) || is_excluded(name, exclude)) continue;
        const auto path = PELLIX_TRY(core::validate_relative_path(destination, name));

        // The validation pass has refused every entry kind_of() has no answer for.
        const auto kind = kind_of(entry, stored, format);
        PELLIX_CHECK(kind.has_value());
        switch (*kind) {
            case Kind::folder:
                PELLIX_TRY(core::create_dir_safe(path));
                break;
            case Kind::file:
                PELLIX_TRY(write_file(x, entry, path));
                break;
            case Kind::symlink:
                PELLIX_TRY(write_symlink(entry, path));
                break;
            case Kind::hardlink:
                PELLIX_TRY(write_hard_link(entry, destination, path));
                break;
        }
    }
}

Result<void> expand(const fs::path& archive, const fs::path& destination, const core::CancelFlag& cancel,
                    const ArchiveLimits& limits, Format format, std::span<const std::string> exclude) {
    const Utf8LocaleScope locale;
    const auto file = PELLIX_TRY(core::open_file_checked(archive));
    const std::uint64_t total = PELLIX_TRY(validate(file, format, destination, limits, cancel));
    const auto folder = PELLIX_TRY(core::open_dir_no_follow(destination, true));
    PELLIX_TRY(check_free_space(folder, total));
    return extract(file, format, destination, limits, cancel, exclude);
}

}  // namespace

Result<void> expand_archive(const fs::path& archive, const fs::path& destination,
                            const core::CancelFlag& cancel, const ArchiveLimits& limits,
                            std::span<const std::string> exclude) {
    return expand(archive, destination, cancel, limits, Format::zip, exclude);
}

Result<void> expand_tar_archive(const fs::path& archive, const fs::path& destination,
                                const core::CancelFlag& cancel, const ArchiveLimits& limits) {
    return expand(archive, destination, cancel, limits, Format::tar, {});
}

}  // namespace pellix::net

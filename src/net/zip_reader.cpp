/*
 * Reads ZIP archives in two independent ways. ZipReader streams entries through libarchive: open()
 * prepares the reader, next() moves to an entry and read() delivers its data, with the current
 * header and a count of delivered bytes kept in State to detect short entries. read_zip_directory
 * bypasses libarchive and decodes the central directory from the file's bytes, so names come back
 * unconverted. It works from the end of the file: end record, ZIP64 record if needed, then the
 * directory itself.
 */
#include "net/zip_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <limits>

#include "platform/fs.h"

namespace pellix::net {

namespace {

using core::BackendError;
using core::Result;

// How libarchive's ZIP reader words an entry whose data ended before its declared size.
constexpr std::string_view kReaderShortData = "ZIP uncompressed data is wrong size";

struct ReaderDeleter {
    void operator()(struct archive* reader) const { archive_read_free(reader); }
};

// libarchive may have no message for a failure, and building a string from null is undefined, so a
// fixed text stands in.
std::string reader_text(struct archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr && *text != '\0' ? text : "Unreadable archive";
}

// libarchive converts entry names through the calling thread's locale; under the C locale every
// non-ASCII name would be lost, so each call into the reader runs under C.UTF-8.
class Utf8LocaleScope {
  public:
    Utf8LocaleScope() {
        // Created once and kept for the whole process. If the system has no C.UTF-8 locale,
        // previous_ stays null and the scope changes nothing.
        static const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8 != static_cast<locale_t>(nullptr)) previous_ = ::uselocale(utf8);
    }
    ~Utf8LocaleScope() {
        // uselocale affects only the calling thread, so the scope must end on the thread that
        // began it.
        if (previous_ != static_cast<locale_t>(nullptr)) ::uselocale(previous_);
    }
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

  private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace

// One State serves all entries of a pass: next() overwrites `header` and resets `yielded`, the
// number of bytes read() has delivered for the current entry.
struct ZipReader::State {
    std::unique_ptr<struct archive, ReaderDeleter> reader;
    ZipEntryHeader header;
    std::uint64_t yielded = 0;
};

// The constructor, moves and destructor are defined here because unique_ptr needs the complete
// State to delete it. A moved-from reader holds no state and must not be used for next() or
// read().
ZipReader::ZipReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::open(const platform::UniqueFd& file) {
    const Utf8LocaleScope locale;
    // Reading starts at the descriptor's current position, which an earlier pass over the same
    // file may have left anywhere.
    PELLIX_TRY(platform::seek_file(file, 0));
    auto state = std::make_unique<State>();
    state->reader.reset(archive_read_new());
    PELLIX_CHECK(state->reader != nullptr);
    // Only the seekable ZIP format is enabled, so other archive types are not recognised. The
    // reader borrows the descriptor without closing it; `file` must stay open as long as the
    // reader is used.
    archive_read_support_format_zip_seekable(state->reader.get());
    if (archive_read_open_fd(state->reader.get(), file.get(), 128 * 1024) != ARCHIVE_OK)
        return std::unexpected(BackendError(core::codes::kArchive, reader_text(state->reader.get())));
    return ZipReader(std::move(state));
}

Result<const ZipEntryHeader*> ZipReader::next() {
    const Utf8LocaleScope locale;
    struct archive_entry* entry = nullptr;
    // libarchive's codes are EOF 1, OK 0, RETRY -10, WARN -20, FAILED -25 and FATAL -30, so only
    // the last two count as failures below.
    const int status = archive_read_next_header(state_->reader.get(), &entry);
    if (status == ARCHIVE_EOF) return nullptr;
    // A warning (a name that could not be converted, say) is no failure; the entry reads as it stands.
    if (status < ARCHIVE_WARN)
        return std::unexpected(BackendError(core::codes::kArchive, reader_text(state_->reader.get())));

    ZipEntryHeader& header = state_->header;
    const char* name = archive_entry_pathname_utf8(entry);
    if (name == nullptr) name = archive_entry_pathname(entry);
    header.name = name != nullptr ? name : "";
    if (!archive_entry_size_is_set(entry)) {
        // With a declared size of 0, the short-entry check in read() cannot fire.
        header.declared_size = 0;
    } else {
        const auto size = archive_entry_size(entry);
        // A negative size cannot be honest; it counts as larger than any limit.
        header.declared_size =
            size < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(size);
    }
    const auto type = archive_entry_filetype(entry);
    header.link = type == AE_IFLNK;
    // Type 0 means the entry records no file type; it is treated as ordinary.
    header.special = type != AE_IFLNK && type != AE_IFREG && type != AE_IFDIR && type != 0;
    header.encrypted = archive_entry_is_encrypted(entry) != 0;
    // Without this reset, bytes counted for the previous entry would hide a truncation of this
    // one.
    state_->yielded = 0;
    return &header;
}

// Call it only after next() has returned an entry, and with a non-empty buffer: a zero-byte read
// looks like the end of the data.
Result<std::size_t> ZipReader::read(std::span<char> buffer) {
    const la_ssize_t got = archive_read_data(state_->reader.get(), buffer.data(), buffer.size());
    if (got < 0) {
        const std::string text = reader_text(state_->reader.get());
        // libarchive's own short-data message is mapped to the same error as a silent early end,
        // so callers see one wording for truncation.
        if (state_->yielded < state_->header.declared_size && text.starts_with(kReaderShortData))
            return std::unexpected(BackendError(core::codes::kArchive, kZipEntryTruncated));
        return std::unexpected(BackendError(core::codes::kArchive, text));
    }
    state_->yielded += static_cast<std::uint64_t>(got);
    // An entry declaring 100 bytes that ends after 60 arrives here with got 0 and yielded 60, and
    // fails.
    if (got == 0 && state_->yielded < state_->header.declared_size)
        return std::unexpected(BackendError(core::codes::kArchive, kZipEntryTruncated));
    return static_cast<std::size_t>(got);
}

namespace {

BackendError bad_directory() {
    return BackendError(core::codes::kArchive, "Unreadable ZIP central directory");
}

// Bytes 50 4b 01 02 give 0x02014b50. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended over the higher ones. The caller must make sure that at + width lies within
// `bytes`.
std::uint64_t little(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

Result<std::string> read_exactly(const platform::UniqueFd& file, std::uint64_t offset, std::uint64_t length) {
    std::string bytes(length, '\0');
    std::size_t done = 0;
    // One read may return fewer bytes than asked for, so it repeats until `length` is reached; a
    // read of 0 means the file ended too early.
    while (done < length) {
        const std::size_t got = PELLIX_TRY(
            platform::read_at(file, std::span<char>(bytes.data() + done, length - done), offset + done));
        if (got == 0) return std::unexpected(bad_directory());
        done += got;
    }
    return bytes;
}

}  // namespace

Result<std::vector<ZipDirectoryRecord>> read_zip_directory(const platform::UniqueFd& file) {
    constexpr std::uint64_t kEndRecord = 22;
    constexpr std::uint64_t kMaxComment = 0xFFFF;
    const std::uint64_t size = PELLIX_TRY(platform::stat_file(file)).size;
    if (size < kEndRecord) return std::unexpected(bad_directory());
    // The end record is 22 bytes plus a comment of up to 65535, and the 20 bytes before it may
    // hold the ZIP64 locator: at most 65577 bytes are read.
    const std::uint64_t tail_length = std::min(size, kEndRecord + kMaxComment + 20);
    const std::string tail = PELLIX_TRY(read_exactly(file, size - tail_length, tail_length));
    std::size_t end = std::string::npos;
    // Searches backwards from the last position where 22 bytes still fit, so the fixed fields read
    // below lie inside `tail`. A 22-byte tail is tried once, at 0.
    for (std::size_t at = tail.size() - kEndRecord + 1; at-- > 0;)
        if (little(tail, at, 4) == 0x06054b50) {
            end = at;
            break;
        }
    if (end == std::string::npos) return std::unexpected(bad_directory());

    std::uint64_t count = little(tail, end + 10, 2);
    std::uint64_t directory_size = little(tail, end + 12, 4);
    std::uint64_t directory_offset = little(tail, end + 16, 4);
    // A field filled with ones means the value did not fit; all three are then taken from the
    // ZIP64 record.
    if (count == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) {
        // The ZIP64 end record, found through its locator just before the classic one.
        if (end < 20 || little(tail, end - 20, 4) != 0x07064b50) return std::unexpected(bad_directory());
        const std::uint64_t record_offset = little(tail, end - 20 + 8, 8);
        if (record_offset > size - 56) return std::unexpected(bad_directory());
        const std::string record = PELLIX_TRY(read_exactly(file, record_offset, 56));
        if (little(record, 0, 4) != 0x06064b50) return std::unexpected(bad_directory());
        count = little(record, 32, 8);
        directory_size = little(record, 40, 8);
        directory_offset = little(record, 48, 8);
    }
    // Subtracting avoids overflow: in a 1000-byte file, offset 900 plus a size of 2^64 - 1 would
    // wrap to 899 and pass. It also bounds the buffer allocated next by the file size.
    if (directory_offset > size || directory_size > size - directory_offset)
        return std::unexpected(bad_directory());
    const std::string directory = PELLIX_TRY(read_exactly(file, directory_offset, directory_size));

    std::vector<ZipDirectoryRecord> records;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // `at` never passes the end of the directory, so the subtraction cannot wrap. An inflated
        // count fails here once the bytes run out.
        if (directory.size() - at < 46 || little(directory, at, 4) != 0x02014b50)
            return std::unexpected(bad_directory());
        const std::size_t name_length = little(directory, at + 28, 2);
        const std::size_t extra_length = little(directory, at + 30, 2);
        const std::size_t comment_length = little(directory, at + 32, 2);
        // The three variable parts must fit behind the 46 fixed bytes before any of them is read.
        if (directory.size() - at - 46 < name_length + extra_length + comment_length)
            return std::unexpected(bad_directory());
        ZipDirectoryRecord record;
        record.raw_name = directory.substr(at + 46, name_length);
        record.external_attributes = static_cast<std::uint32_t>(little(directory, at + 38, 4));
        record.declared_size = little(directory, at + 24, 4);
        if (record.declared_size == 0xFFFFFFFF) {
            // The ZIP64 extra field holds the real size first.
            const std::string_view extra =
                std::string_view(directory).substr(at + 46 + name_length, extra_length);
            for (std::size_t e = 0; e + 4 <= extra.size();) {
                const std::uint64_t id = little(extra, e, 2);
                const std::size_t length = little(extra, e + 2, 2);
                // Fields are a 2-byte id, a 2-byte length and the payload. If none qualifies,
                // declared_size stays 0xFFFFFFFF.
                if (id == 0x0001 && length >= 8 && e + 4 + 8 <= extra.size()) {
                    record.declared_size = little(extra, e + 4, 8);
                    break;
                }
                e += 4 + length;
            }
        }
        records.push_back(std::move(record));
        at += 46 + name_length + extra_length + comment_length;
    }
    return records;
}

}  // namespace pellix::net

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

std::string reader_text(struct archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr && *text != '\0' ? text : "Unreadable archive";
}

// libarchive converts entry names through the calling thread's locale; under the C locale every
// non-ASCII name would be lost, so each call into the reader runs under C.UTF-8.
class Utf8LocaleScope {
  public:
    Utf8LocaleScope() {
        static const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8 != static_cast<locale_t>(nullptr)) previous_ = ::uselocale(utf8);
    }
    ~Utf8LocaleScope() {
        if (previous_ != static_cast<locale_t>(nullptr)) ::uselocale(previous_);
    }
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

  private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace

struct ZipReader::State {
    std::unique_ptr<struct archive, ReaderDeleter> reader;
    ZipEntryHeader header;
    std::uint64_t yielded = 0;
};

ZipReader::ZipReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::open(const platform::UniqueFd& file) {
    const Utf8LocaleScope locale;
    PELLIX_TRY(platform::seek_file(file, 0));
    auto state = std::make_unique<State>();
    state->reader.reset(archive_read_new());
    PELLIX_CHECK(state->reader != nullptr);
    archive_read_support_format_zip_seekable(state->reader.get());
    if (archive_read_open_fd(state->reader.get(), file.get(), 128 * 1024) != ARCHIVE_OK)
        return std::unexpected(BackendError(core::codes::kArchive, reader_text(state->reader.get())));
    return ZipReader(std::move(state));
}

Result<const ZipEntryHeader*> ZipReader::next() {
    const Utf8LocaleScope locale;
    struct archive_entry* entry = nullptr;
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
        header.declared_size = 0;
    } else {
        const auto size = archive_entry_size(entry);
        // A negative size cannot be honest; it counts as larger than any limit.
        header.declared_size =
            size < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(size);
    }
    const auto type = archive_entry_filetype(entry);
    header.link = type == AE_IFLNK;
    header.special = type != AE_IFLNK && type != AE_IFREG && type != AE_IFDIR && type != 0;
    header.encrypted = archive_entry_is_encrypted(entry) != 0;
    state_->yielded = 0;
    return &header;
}

Result<std::size_t> ZipReader::read(std::span<char> buffer) {
    const la_ssize_t got = archive_read_data(state_->reader.get(), buffer.data(), buffer.size());
    if (got < 0) {
        const std::string text = reader_text(state_->reader.get());
        if (state_->yielded < state_->header.declared_size && text.starts_with(kReaderShortData))
            return std::unexpected(BackendError(core::codes::kArchive, kZipEntryTruncated));
        return std::unexpected(BackendError(core::codes::kArchive, text));
    }
    state_->yielded += static_cast<std::uint64_t>(got);
    if (got == 0 && state_->yielded < state_->header.declared_size)
        return std::unexpected(BackendError(core::codes::kArchive, kZipEntryTruncated));
    return static_cast<std::size_t>(got);
}

}  // namespace pellix::net

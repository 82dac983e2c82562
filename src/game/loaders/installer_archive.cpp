/*
 * Reads single entries of a ZIP file through libarchive. InstallerArchive owns both the descriptor
 * and the reader that works on it; open sets them up, find moves forward to an entry and read then
 * streams that entry's data. The reader's position is the shared state, so find has to succeed
 * before read is called. read_installer_entry runs the whole sequence for one small JSON entry and
 * limits its size.
 */
#include "game/loaders/installer_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <utility>

#include "core/files.h"
#include "game/version_metadata.h"
#include "platform/io_error.h"

namespace pellix::game::loaders {

namespace {

// Used both as the reader's block size on the file and as the chunk size for entry data.
constexpr std::size_t kReadBlock = 128 * 1024;

// The message belongs to the reader and may be null or empty. It is copied here, so the error
// outlives the reader.
std::string reader_text(struct archive* reader, std::string_view fallback) {
    const char* text = archive_error_string(reader);
    return text && *text ? std::string(text) : std::string(fallback);
}

core::BackendError archive_error(struct archive* reader, std::string_view fallback) {
    return core::BackendError(core::codes::kLoader, reader_text(reader, fallback));
}

}  // namespace

void InstallerArchive::Deleter::operator()(struct archive* reader) const {
    archive_read_free(reader);
}

InstallerArchive::InstallerArchive(platform::UniqueFd file, std::unique_ptr<struct archive, Deleter> reader)
    : file_(std::move(file)), reader_(std::move(reader)) {}

// Moving leaves the source with a null reader; after that it may only be assigned to or destroyed,
// not searched or read.
InstallerArchive::InstallerArchive(InstallerArchive&&) noexcept = default;
InstallerArchive& InstallerArchive::operator=(InstallerArchive&&) noexcept = default;
InstallerArchive::~InstallerArchive() {
    // The reader refers to the descriptor; it goes first.
    reader_.reset();
}

core::Result<InstallerArchive> InstallerArchive::open(const std::filesystem::path& path) {
    // Declared before the reader, so on an early return the reader is freed while the descriptor
    // is still open.
    platform::UniqueFd file = PELLIX_TRY(core::open_file_checked(path));
    std::unique_ptr<struct archive, Deleter> reader(archive_read_new());
    if (!reader)
        return std::unexpected(
            core::BackendError(core::codes::kLoader, "Out of memory opening the installer"));
    // The seekable reader takes names, sizes and CRCs from the central directory, as the archive's
    // own tools do; the local headers alone can be made to say something else.
    archive_read_support_format_zip_seekable(reader.get());
    // The reader only borrows the descriptor. Closing it remains the job of `file`, which moves
    // into the object together with the reader.
    if (archive_read_open_fd(reader.get(), file.get(), kReadBlock) != ARCHIVE_OK)
        return std::unexpected(archive_error(reader.get(), "Invalid zip archive"));
    return InstallerArchive(std::move(file), std::move(reader));
}

// Goes on from the current position, and the first entry with the name decides the outcome. A
// failed search leaves the reader at the end, so a second entry that lies earlier needs a newly
// opened archive.
core::Result<std::optional<std::uint64_t>> InstallerArchive::find(std::string_view name) {
    struct archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader_.get(), &entry);
        if (status == ARCHIVE_EOF)
            return std::unexpected(core::BackendError(core::codes::kLoader, kEntryNotFoundText));
        // After a warning the entry is still usable, so only worse results end the search.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return std::unexpected(archive_error(reader_.get(), "Invalid zip archive"));
        const char* entry_name = archive_entry_pathname(entry);
        if (!entry_name || std::string_view(entry_name) != name) continue;
        if (archive_entry_is_encrypted(entry))
            return std::unexpected(
                core::BackendError(core::codes::kLoader, "Encrypted archive entries are not supported"));
        if (archive_entry_filetype(entry) != AE_IFREG)
            return std::unexpected(core::BackendError(core::codes::kLoader, "Archive entry is not a file"));
        // No size is not an error; the caller then has to rely on counting the bytes it reads.
        if (!archive_entry_size_is_set(entry)) return std::optional<std::uint64_t>{};
        return std::optional<std::uint64_t>(static_cast<std::uint64_t>(archive_entry_size(entry)));
    }
}

// The checksum can only be judged at the end of the entry, so data handed out earlier is
// provisional until a call returns 0. The buffer must not be empty, because that gives 0 as well
// and looks like the end.
core::Result<std::size_t> InstallerArchive::read(std::span<char> buffer) {
    const la_ssize_t count = archive_read_data(reader_.get(), buffer.data(), buffer.size());
    if (count < 0) {
        const std::string text = reader_text(reader_.get(), "Archive entry could not be read");
        return std::unexpected(
            core::io_error_to_backend(platform::IoError::custom(platform::IoKind::invalid_data, text)));
    }
    return static_cast<std::size_t>(count);
}

core::Result<nlohmann::json> read_installer_entry(const std::filesystem::path& installer,
                                                  std::string_view name) {
    // The search compares names exactly, so "/data/a.json" has to become "data/a.json" first.
    while (name.starts_with('/'))
        name.remove_prefix(1);
    InstallerArchive archive = PELLIX_TRY(InstallerArchive::open(installer));
    const std::optional<std::uint64_t> declared = PELLIX_TRY(archive.find(name));
    if (declared && *declared > kInstallerEntryLimit)
        return std::unexpected(core::BackendError(core::codes::kLoader, "Loader metadata is too large"));

    // Reads one byte past the limit, so an entry that yields more than it declared is caught too.
    std::string bytes;
    std::string chunk(kReadBlock, '\0');
    for (;;) {
        const std::size_t count = PELLIX_TRY(archive.read(chunk));
        if (count == 0) break;
        bytes.append(chunk.data(), count);
        // Tested after each chunk, so `bytes` exceeds the limit by at most one 128 KiB chunk.
        // Exactly 2 MiB is accepted.
        if (bytes.size() > kInstallerEntryLimit)
            return std::unexpected(core::BackendError(core::codes::kLoader, "Loader metadata is too large"));
    }
    // Reached only after the entry was read to its end, so damaged data fails as a read error
    // before parsing.
    return parse_metadata_json(bytes);
}

}  // namespace pellix::game::loaders

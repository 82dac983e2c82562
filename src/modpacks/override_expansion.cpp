/*
 * Copies the entries below one archive prefix into a folder, in two passes over the same
 * descriptor. extract_archive_prefix runs check_pass to its end first, and write_pass starts only
 * if that succeeded, so an entry refused for its path, kind or declared size stops the call before
 * it has written anything. Each pass opens its own reader, and both find destinations through
 * relative_name and check_pack_destination, so they agree on where an entry goes. A failure in the
 * second pass leaves in place whatever was written before it.
 */
#include "modpacks/override_expansion.h"

#include <limits>
#include <unordered_set>
#include <vector>

#include "core/ascii.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/redact.h"
#include "core/utf8.h"
#include "modpacks/reserved_paths.h"
#include "net/zip_reader.h"
#include "platform/fs.h"

namespace pellix::modpacks {

namespace {

constexpr std::size_t kCopyChunk = 128 * 1024;
constexpr std::string_view kLinkOrDuplicate = "Unsafe link or duplicate archive destination";

// The name below the prefix without trailing "/"; none for entries outside the tree and for the
// tree's own folder.
std::optional<std::string_view> relative_name(std::string_view name, std::string_view prefix) {
    // With the prefix "overrides/", the name "overrides/config/" gives "config", while
    // "client-overrides/a.txt" does not start with the prefix and gives none. The result is a view
    // into `name` and is valid only as long as that text is.
    if (!name.starts_with(prefix)) return std::nullopt;
    std::string_view rest = name.substr(prefix.size());
    while (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    if (rest.empty()) return std::nullopt;
    return rest;
}

// The reader's failure under the caller's text, when it gave one; the reader's text stays the cause.
InstallErrorDetails reader_failure(std::string_view stage, const core::BackendError& error,
                                   std::string_view text) {
    InstallErrorDetails details = install_error_from_error(stage, error);
    // A cancel keeps its own message, so it is not reported as an unreadable archive.
    if (!text.empty() && details.stage != kCancelledStage) details.message = std::string(text);
    return details;
}

InstallResult<net::ZipReader> open_pass(const platform::UniqueFd& archive, std::string_view stage,
                                        const ArchiveReadTexts& texts) {
    auto reader = net::ZipReader::open(archive);
    if (!reader) return std::unexpected(reader_failure(stage, reader.error(), texts.unreadable_archive));
    return std::move(*reader);
}

// The count and size limits cover the whole archive, because they are applied before the prefix
// filter. The path, link and duplicate rules cover only the entries below the prefix.
InstallResult<void> check_pass(const platform::UniqueFd& archive, const std::filesystem::path& root,
                               std::string_view prefix, std::string_view stage,
                               const ArchiveReadTexts& texts) {
    auto reader = PELLIX_TRY(open_pass(archive, stage, texts));
    std::unordered_set<std::string> destinations;
    std::uint64_t count = 0;
    std::uint64_t total = 0;
    for (;;) {
        auto next = reader.next();
        if (!next) return std::unexpected(reader_failure(stage, next.error(), texts.unreadable_entry));
        const net::ZipEntryHeader* header = *next;
        if (header == nullptr) return {};
        // Comparing with the room left avoids a sum that wraps: a huge declared size could
        // otherwise bring `total` back to a small number that passes the limit below.
        if (header->declared_size > std::numeric_limits<std::uint64_t>::max() - total)
            return std::unexpected(new_install_error(stage, "Archive size overflow"));
        total += header->declared_size;
        if (++count > kMaxExpansionEntries || header->declared_size > kMaxExpansionEntryBytes ||
            total > kMaxExpansionBytes)
            return std::unexpected(
                new_install_error(stage, "Archive exceeds the supported file count or expanded size"));

        const auto rest = relative_name(header->name, prefix);
        if (!rest) continue;
        PELLIX_TRY(check_pack_destination(root, *rest, stage));
        if (header->link || header->special)
            return std::unexpected(new_install_error(stage, kLinkOrDuplicate));
        // Folder entries share this set with files and have already lost their trailing slash, so
        // "overrides/Config" and "overrides/config/" both become "config" and the second is
        // refused. Where file names ignore case, the two would land in the same place.
        if (!destinations.insert(core::ascii_lower(*rest)).second)
            return std::unexpected(new_install_error(stage, kLinkOrDuplicate));
    }
}

InstallResult<void> copy_entry(net::ZipReader& reader, const net::ZipEntryHeader& header,
                               const std::filesystem::path& destination, std::string_view stage,
                               const core::CancelFlag* cancel, std::vector<char>& buffer) {
    // An archive can list a file without listing its folders, so the parent is opened, and created
    // if needed, before the file.
    if (auto folder = core::open_dir_no_follow(destination.parent_path(), true); !folder)
        return std::unexpected(
            with_error_path(install_error_from_io_error(stage, folder.error()), destination.parent_path()));
    auto file = core::create_file_no_links(destination);
    if (!file)
        return std::unexpected(
            with_error_path(install_error_from_io_error(stage, file.error()), destination));

    std::uint64_t written = 0;
    for (;;) {
        PELLIX_TRY(check_install_cancelled(cancel));
        auto got = reader.read(buffer);
        if (!got) {
            // A truncation noticed by the reader gets the same text as the length check after the
            // loop, so both forms of a short entry look alike to the caller.
            if (got.error().message == net::kZipEntryTruncated)
                return std::unexpected(new_install_error(stage, kEntryTooShortMessage));
            return std::unexpected(install_error_from_error(stage, got.error()));
        }
        if (*got == 0) break;
        // `written` never passes the declared size, so this subtraction cannot wrap. With 200,000
        // bytes declared, a first chunk of 131,072 leaves 68,928, and a longer second chunk is
        // refused before any of it reaches the file.
        if (*got > header.declared_size - written)
            return std::unexpected(new_install_error(stage, kEntryTooLongMessage));
        if (auto wrote = platform::write_all(*file, std::string_view(buffer.data(), *got)); !wrote)
            return std::unexpected(install_error_from_io_error(stage, wrote.error()));
        written += *got;
    }
    // The reader proves the length of what it inflates; an entry that still comes up short (a
    // stored entry cut off, say) is no success either.
    if (written != header.declared_size)
        return std::unexpected(new_install_error(stage, kEntryTooShortMessage));
    return {};
}

// Links, duplicates and size limits are not looked at again here, so this must run only after
// check_pass has accepted the same archive with the same root and prefix.
InstallResult<void> write_pass(const platform::UniqueFd& archive, const std::filesystem::path& root,
                               std::string_view prefix, std::string_view stage,
                               const core::CancelFlag* cancel, std::vector<std::string>* written,
                               const ArchiveReadTexts& texts) {
    auto reader = PELLIX_TRY(open_pass(archive, stage, texts));
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        PELLIX_TRY(check_install_cancelled(cancel));
        auto next = reader.next();
        if (!next) return std::unexpected(reader_failure(stage, next.error(), texts.unreadable_entry));
        const net::ZipEntryHeader* header = *next;
        if (header == nullptr) return {};
        const auto rest = relative_name(header->name, prefix);
        if (!rest) continue;
        const std::filesystem::path destination = PELLIX_TRY(check_pack_destination(root, *rest, stage));
        if (header->name.ends_with('/')) {
            if (auto folder = core::open_dir_no_follow(destination, true); !folder)
                return std::unexpected(
                    with_error_path(install_error_from_io_error(stage, folder.error()), destination));
            continue;
        }
        // The name is recorded before the copy, so after a failed copy the list can also hold a
        // file that is incomplete or was never created.
        if (written != nullptr) written->emplace_back(*rest);
        PELLIX_TRY(copy_entry(reader, *header, destination, stage, cancel, buffer));
    }
}

}  // namespace

InstallResult<std::filesystem::path> check_pack_destination(const std::filesystem::path& root,
                                                            std::string_view relative,
                                                            std::string_view stage) {
    auto joined = check_reserved_instance_path(root, relative);
    if (!joined) {
        InstallErrorDetails error = new_install_error(stage, joined.error().message);
        // Entry names need not be valid UTF-8, so the text is converted before it goes into the
        // error record.
        error.path = core::sanitize_error_message(core::utf8_lossy(relative));
        return std::unexpected(std::move(error));
    }
    return std::move(*joined);
}

InstallResult<void> extract_archive_prefix(const platform::UniqueFd& archive,
                                           const std::filesystem::path& root, std::string_view prefix,
                                           std::string_view stage, const core::CancelFlag* cancel,
                                           std::vector<std::string>* written, const ArchiveReadTexts& texts) {
    PELLIX_TRY(check_pass(archive, root, prefix, stage, texts));
    return write_pass(archive, root, prefix, stage, cancel, written, texts);
}

}  // namespace pellix::modpacks

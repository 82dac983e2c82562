#include "core/files.h"

#include <array>
#include <cerrno>
#include <utility>

#include "core/files_testing.h"
#include "core/json.h"
#include "core/uuid.h"
#include "platform/fs.h"

namespace pellix::core {

namespace {

using files_testing::AtomicStep;
using platform::EntryKind;
using platform::IoError;
using platform::IoResult;
using platform::UniqueFd;

constexpr std::size_t kReadChunk = 64 * 1024;

IoResult<void> reached(AtomicStep step) {
    const auto hook = files_testing::atomic_step_hook.get();
    if (hook == nullptr) return {};
    return hook(step);
}

IoError metadata_too_large() {
    return IoError::custom(platform::IoKind::invalid_data, "Metadata file exceeds 64 MiB");
}

// The destination of a replacing rename must be absent or a regular file. A name that cannot be
// examined is let through; the rename itself then reports what is wrong.
IoResult<void> check_replaceable(const UniqueFd& folder, std::string_view name) {
    auto kind = platform::entry_kind_at(folder, name);
    if (!kind || *kind == EntryKind::absent || *kind == EntryKind::regular) return {};
    return std::unexpected(IoError::unsafe_path());
}

// A replaced file keeps its permission bits, so that a file the user made private stays private.
// They are set before the first byte is written: the new content is never open to more readers than
// the old one was.
IoResult<void> keep_permissions(const CheckedPath& destination, const TempFile& temp) {
    const auto bits = PELLIX_TRY(platform::regular_file_permissions_at(destination.folder, destination.name));
    if (!bits) return {};
    return platform::set_file_mode(temp.file(), *bits);
}

// Fills a fresh temporary file beside the destination, forces it to disk and renames it over the
// destination. The temporary file removes itself on every path that does not rename it.
template <class Fill>
IoResult<void> replace_through_temp(const CheckedPath& destination, Fill&& fill) {
    auto temp = PELLIX_TRY(create_temp_file(destination.folder));
    PELLIX_TRY(reached(AtomicStep::temp_created));
    PELLIX_TRY(keep_permissions(destination, temp));
    PELLIX_TRY(fill(temp.file()));
    PELLIX_TRY(reached(AtomicStep::written));
    PELLIX_TRY(temp.flush_to_disk());
    PELLIX_TRY(reached(AtomicStep::synced));
    PELLIX_TRY(check_replaceable(destination.folder, destination.name));
    PELLIX_TRY(reached(AtomicStep::before_rename));
    PELLIX_TRY(platform::rename_at(destination.folder, temp.name(), destination.folder, destination.name,
                                   platform::RenameMode::replace));
    temp.release();
    return {};
}

}  // namespace

TempFile::TempFile(UniqueFd folder, std::string name, UniqueFd file)
    : folder_(std::move(folder)), name_(std::move(name)), file_(std::move(file)) {}

TempFile::TempFile(TempFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::exchange(other.name_, {})),
      file_(std::move(other.file_)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        discard();
        folder_ = std::move(other.folder_);
        name_ = std::exchange(other.name_, {});
        file_ = std::move(other.file_);
    }
    return *this;
}

TempFile::~TempFile() {
    discard();
}

void TempFile::discard() noexcept {
    file_.reset();
    if (!name_.empty()) (void)platform::remove_file_at(folder_, name_);
    name_.clear();
}

IoResult<void> TempFile::flush_to_disk() {
    PELLIX_TRY(platform::sync_file(file_));
    return close();
}

IoResult<void> TempFile::close() {
    return platform::close_file(std::move(file_));
}

IoResult<void> TempFile::rename_over(std::string_view destination_name) {
    PELLIX_TRY(check_replaceable(folder_, destination_name));
    PELLIX_TRY(platform::rename_at(folder_, name_, folder_, destination_name, platform::RenameMode::replace));
    release();
    return {};
}

IoResult<void> TempFile::remove() {
    file_.reset();
    const std::string name = std::exchange(name_, {});
    if (name.empty()) return {};
    return platform::remove_file_at(folder_, name);
}

void TempFile::release() {
    name_.clear();
}

IoResult<TempFile> create_temp_file(const UniqueFd& folder) {
    std::string name = ".pellix-" + new_uuid_v4() + ".part";
    auto own_folder = PELLIX_TRY(platform::duplicate_descriptor(folder.get()));
    auto file = PELLIX_TRY(platform::open_file_at(folder, name, platform::FileAccess::create_new));
    return TempFile(std::move(own_folder), std::move(name), std::move(file));
}

IoResult<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    const auto destination = PELLIX_TRY(check_safe_path(path, true));
    return replace_through_temp(destination,
                                [&](const UniqueFd& file) { return platform::write_all(file, bytes); });
}

Result<void> write_json_pretty(const std::filesystem::path& path, const nlohmann::json& value) {
    const std::string text = PELLIX_TRY(to_pretty_json(value));
    return from_io(write_file_atomic(path, text));
}

Result<void> write_json_pretty(const std::filesystem::path& path, const nlohmann::ordered_json& value) {
    const std::string text = PELLIX_TRY(to_pretty_json(value));
    return from_io(write_file_atomic(path, text));
}

IoResult<std::string> read_json_limited(const std::filesystem::path& path) {
    const auto file = PELLIX_TRY(open_file_checked(path));
    const auto info = PELLIX_TRY(platform::stat_file(file));
    if (info.size > kMetadataReadLimit) return std::unexpected(metadata_too_large());

    // Never read more than one byte past the limit, even when the file grows meanwhile.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.size));
    std::array<char, kReadChunk> chunk;
    while (bytes.size() <= kMetadataReadLimit) {
        const std::size_t room = static_cast<std::size_t>(kMetadataReadLimit + 1 - bytes.size());
        const std::size_t got =
            PELLIX_TRY(platform::read_some(file, std::span(chunk.data(), std::min(room, chunk.size()))));
        if (got == 0) break;
        bytes.append(chunk.data(), got);
    }
    if (bytes.size() > kMetadataReadLimit) return std::unexpected(metadata_too_large());
    return bytes;
}

IoResult<UniqueFd> open_regular_file(const CheckedPath& path) {
    return platform::open_file_at(path.folder, path.name, platform::FileAccess::read);
}

IoResult<UniqueFd> open_file_checked(const std::filesystem::path& path) {
    const auto checked = PELLIX_TRY(check_safe_path(path, false));
    return open_regular_file(checked);
}

IoResult<UniqueFd> create_file_no_links(const std::filesystem::path& path) {
    const auto checked = PELLIX_TRY(check_safe_path(path, true));
    auto file =
        PELLIX_TRY(platform::open_file_at(checked.folder, checked.name, platform::FileAccess::write_create));
    const auto info = PELLIX_TRY(platform::stat_file(file));
    // Writing through a second hard link would change a file outside the managed tree.
    if (info.links > 1) return std::unexpected(IoError::unsafe_path());
    PELLIX_TRY(platform::truncate_file(file, 0));
    return file;
}

IoResult<void> copy_file_atomic(const std::filesystem::path& source,
                                const std::filesystem::path& destination) {
    // The source is opened first, so a refused source leaves the destination side untouched.
    const auto from = PELLIX_TRY(open_file_checked(source));
    const auto target = PELLIX_TRY(check_safe_path(destination, true));
    return replace_through_temp(target, [&](const UniqueFd& file) -> IoResult<void> {
        PELLIX_TRY(platform::copy_stream(from, file));
        return {};
    });
}

IoResult<void> rename_checked(const std::filesystem::path& source, const std::filesystem::path& destination) {
    const auto from = PELLIX_TRY(check_safe_path(source, false));
    const auto to = PELLIX_TRY(check_safe_path(destination, false));

    const auto source_kind = PELLIX_TRY(platform::entry_kind_at(from.folder, from.name));
    if (source_kind == EntryKind::absent) return std::unexpected(IoError::from_errno(ENOENT));
    if (source_kind == EntryKind::link) return std::unexpected(IoError::unsafe_path());

    // rename(2) silently replaces an empty folder with a folder, so an existing folder is refused
    // here; a free destination is taken with no-replace, so nothing that appears meanwhile is lost.
    auto destination_kind = platform::entry_kind_at(to.folder, to.name);
    if (destination_kind && (*destination_kind == EntryKind::link || *destination_kind == EntryKind::folder))
        return std::unexpected(IoError::unsafe_path());
    const bool free = destination_kind && *destination_kind == EntryKind::absent;
    return platform::rename_at(from.folder, from.name, to.folder, to.name,
                               free ? platform::RenameMode::no_replace : platform::RenameMode::replace);
}

IoResult<void> rename_over_regular_file(const CheckedPath& destination, std::string_view source_name) {
    PELLIX_TRY(check_replaceable(destination.folder, destination.name));
    return platform::rename_at(destination.folder, source_name, destination.folder, destination.name,
                               platform::RenameMode::replace);
}

IoResult<void> remove_file_nofollow(const std::filesystem::path& path) {
    const auto checked = PELLIX_TRY(check_safe_path(path, false));
    return platform::remove_file_at(checked.folder, checked.name);
}

}  // namespace pellix::core

#include "launch/argument_file.h"

#include <utility>

#include "core/files.h"
#include "core/paths.h"
#include "core/tasks.h"
#include "core/uuid.h"
#include "platform/fs.h"

namespace pellix::launch {

// The argument -Dx=a "b" is written as "-Dx=a \"b\"". Inside the quotes spaces and "#" lose their
// meaning as separator and comment mark, and an escaped line break cannot end the line early.
std::string encode_argument_file(std::span<const std::string> arguments) {
    std::string out;
    for (const std::string& argument : arguments) {
        out += '"';
        for (const char c : argument) {
            switch (c) {
                case '\\':
                    out += "\\\\";
                    break;
                case '"':
                    out += "\\\"";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                default:
                    out += c;
            }
        }
        out += "\"\n";
    }
    return out;
}

// The file held so far is deleted before the other path is taken over. The source is left with an
// empty path, so its destructor does nothing; the self test keeps an object from deleting its own
// file.
ArgumentFile& ArgumentFile::operator=(ArgumentFile&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

// The path is cleared before the deletion is tried, which is why a second call, or the destructor
// after it, finds nothing to do.
void ArgumentFile::remove() noexcept {
    if (path_.empty()) return;
    (void)core::remove_file_nofollow(std::exchange(path_, {}));
}

core::Result<ArgumentFile> write_argument_file(const std::filesystem::path& folder,
                                               std::span<const std::string> arguments) {
    const std::filesystem::path path = folder / ("launch-" + core::new_uuid_v4() + ".args");
    core::CheckedPath checked = PELLIX_TRY(core::check_safe_path(path, true));
    platform::UniqueFd file =
        PELLIX_TRY(platform::open_file_at(checked.folder, checked.name, platform::FileAccess::create_new));
    // Takes ownership right after the file is created, so any later failure deletes it on return.
    // Created earlier, it could delete a file that this call did not make.
    ArgumentFile owned(path);
    PELLIX_TRY(platform::set_file_mode(file, 0600));
    std::string text = encode_argument_file(arguments);
    // The result is kept rather than returned at once, so that the text, which may hold the access
    // token, is overwritten after a failed write too.
    auto written = platform::write_all(file, text);
    std::fill(text.begin(), text.end(), '\0');
    PELLIX_TRY(std::move(written));
    PELLIX_TRY(platform::close_file(std::move(file)));
    return owned;
}

std::size_t remove_stale_argument_files(const std::filesystem::path& folder,
                                        std::filesystem::file_time_type now) {
    namespace fs = std::filesystem;
    constexpr std::string_view kPrefix = "launch-";
    constexpr std::string_view kSuffix = ".args";
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
        // Prefix and suffix cannot overlap, as one ends in "-" and the other starts with ".", so
        // the length never goes below zero. "launch-.args" gives an empty id and is skipped by the
        // size test.
        const std::string_view id =
            std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
        if (id.size() != 36 || !core::is_uuid_text(id)) continue;
        // Separate from ec, which ends the loop: one unreadable entry is skipped and the scan goes
        // on.
        std::error_code entry_ec;
        // is_regular_file follows links, so a link to a regular file needs the second test.
        if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec)) continue;
        const auto written = fs::last_write_time(it->path(), entry_ec);
        // A file exactly two minutes old is removed. A write time in the future gives a negative
        // age and the file stays.
        if (entry_ec || now - written < kStaleArgumentFileAge) continue;
        if (core::remove_file_nofollow(it->path())) ++removed;
    }
    return removed;
}

core::Result<ProcessArguments> prepare_process_arguments(std::uint32_t java_major,
                                                         std::vector<std::string> arguments,
                                                         const std::filesystem::path& folder) {
    if (java_major < kArgumentFileMinJavaMajor) return ProcessArguments{std::move(arguments), std::nullopt};
    ArgumentFile file = PELLIX_TRY(write_argument_file(folder, arguments));
    // Clears this function's own list once the file holds the text; a caller that passed a copy
    // still has its original.
    for (std::string& argument : arguments)
        std::fill(argument.begin(), argument.end(), '\0');
    std::vector<std::string> command{"@" + file.path().native()};
    return ProcessArguments{std::move(command), std::move(file)};
}

}  // namespace pellix::launch

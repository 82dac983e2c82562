#include "launch/session_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/files.h"
#include "core/paths.h"
#include "platform/fs.h"

namespace pellix::launch {

platform::IoResult<platform::UniqueFd> open_log_for_append(const std::filesystem::path& path) {
    auto checked = core::check_safe_path(path, true);
    if (!checked) return std::unexpected(std::move(checked).error());
    auto file = platform::open_file_at(checked->folder, checked->name, platform::FileAccess::write_create);
    if (!file) return std::unexpected(std::move(file).error());
    auto info = platform::stat_file(*file);
    if (!info) return std::unexpected(std::move(info).error());
    if (info->st_nlink != 1) return std::unexpected(platform::IoError::unsafe_path());
    const int flags = ::fcntl(file->get(), F_GETFL);
    if (flags < 0 || ::fcntl(file->get(), F_SETFL, flags | O_APPEND) < 0)
        return std::unexpected(platform::IoError::from_errno(errno));
    return file;
}

platform::IoResult<SessionLog> SessionLog::open(std::filesystem::path path) {
    auto file = open_log_for_append(path);
    if (!file) return std::unexpected(std::move(file).error());
    return SessionLog(std::move(path), std::move(*file));
}

platform::IoResult<void> SessionLog::write_line(std::string_view line) {
    written_ += line.size() + 1;
    buffer_.append(line);
    buffer_.push_back('\n');
    if (buffer_.size() < kSessionLogBuffer) return {};
    return flush();
}

platform::IoResult<void> SessionLog::flush() {
    if (buffer_.empty() || !file_) return {};
    auto result = platform::write_all(file_, buffer_);
    buffer_.clear();
    return result;
}

platform::IoResult<void> SessionLog::rotate_if_needed() {
    if (written_ <= kSessionLogRotateBytes) return {};
    (void)flush();
    file_.reset();
    (void)core::rename_checked(path_, path_.parent_path() / "previous.log");
    written_ = 0;
    auto reopened = open_log_for_append(path_);
    if (!reopened) return std::unexpected(std::move(reopened).error());
    file_ = std::move(*reopened);
    return {};
}

}  // namespace pellix::launch

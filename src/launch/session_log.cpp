#include "launch/session_log.h"

#include "game/loaders/loader_files.h"
#include "platform/fs.h"

namespace pellix::launch {

platform::IoResult<SessionLog> SessionLog::open(std::filesystem::path path) {
    auto file = game::loaders::open_log_file_checked(path);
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
    (void)game::loaders::rename_file_checked(path_, path_.parent_path() / "previous.log");
    written_ = 0;
    auto reopened = game::loaders::open_log_file_checked(path_);
    if (!reopened) return std::unexpected(std::move(reopened).error());
    file_ = std::move(*reopened);
    return {};
}

}  // namespace pellix::launch

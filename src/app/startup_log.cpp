#include "app/startup_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/paths.h"
#include "platform/fs.h"
#include "platform/unique_fd.h"

namespace pellix::app {

void append_startup_log_line(const std::filesystem::path& path, std::string_view text,
                             const core::WallClock& clock) {
    if (path.empty() || !path.has_filename()) return;
    auto checked = core::check_safe_path(path, true);
    if (!checked || checked->name.empty() || checked->name == "." || checked->name == "..") return;

    // O_NONBLOCK keeps a FIFO in place of the file from hanging the start.
    platform::UniqueFd file(::openat(checked->folder.get(), checked->name.c_str(),
                                     O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                                     0644));
    if (!file) return;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) return;

    std::string line = std::to_string(core::unix_time_or_zero(clock));
    line += ' ';
    line += text;
    line += '\n';
    (void)platform::write_all(file, line);
}

void write_startup_log(std::string_view text, const core::WallClock& clock) {
    const char* value = std::getenv(kStartupLogVariable);
    if (value == nullptr || *value == '\0') return;
    append_startup_log_line(std::filesystem::path(value), text, clock);
}

void log_startup_stages(core::BackendOptions& options, const core::WallClock& clock) {
    options.startup_stage = [&clock](std::string_view stage) { write_startup_log(stage, clock); };
}

}  // namespace pellix::app

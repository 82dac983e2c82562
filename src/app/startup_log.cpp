#include "app/startup_log.h"

#include <string>

#include "core/paths.h"
#include "platform/environment.h"
#include "platform/fs.h"

namespace pellix::app {

void append_startup_log_line(const std::filesystem::path& path, std::string_view text,
                             const core::WallClock& clock) {
    if (path.empty() || !path.has_filename()) return;
    auto checked = core::check_safe_path(path, true);
    if (!checked || checked->name.empty() || checked->name == "." || checked->name == "..") return;

    // The open refuses a link or anything but a regular file (a FIFO does not hang the start); a
    // second hard link would carry the lines to a file outside the log's folder.
    const auto file = platform::open_file_at(checked->folder, checked->name, platform::FileAccess::append);
    if (!file) return;
    const auto info = platform::stat_file(*file);
    if (!info || info->links != 1) return;

    std::string line = std::to_string(core::unix_time_or_zero(clock));
    line += ' ';
    line += text;
    line += '\n';
    (void)platform::write_all(*file, line);
}

void write_startup_log(std::string_view text, const core::WallClock& clock) {
    const auto value = platform::environment_variable(kStartupLogVariable);
    if (!value || value->empty()) return;
    append_startup_log_line(std::filesystem::path(*value), text, clock);
}

void log_startup_stages(core::BackendOptions& options, const core::WallClock& clock) {
    options.startup_stage = [&clock](std::string_view stage) { write_startup_log(stage, clock); };
}

}  // namespace pellix::app

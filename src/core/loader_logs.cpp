/*
 * Recognises the names of kept loader logs and deletes the old files of a logs folder.
 * log_retention_cutoff turns a retention into the time that remove_old_logs compares each file's
 * last write with, and the name test passed in decides which files it may touch.
 * remove_old_loader_logs is that same sweep with is_kept_loader_log_name as the test.
 */
#include "core/loader_logs.h"

#include <algorithm>
#include <string>

#include "core/files.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "platform/fs.h"

namespace pellix::core {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::string_view kPrefix = "loader-";
constexpr std::string_view kSuffix = ".log";

// The empty check is needed because all_of is true for an empty range, so "loader-.log" style gaps
// would pass as numbers.
bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_kept_loader_log_name(std::string_view name) {
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix))
        return false;
    const std::string_view middle =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    // Split at the last dash, so an id may hold dashes itself: a middle of "a-b-17" gives "a-b"
    // and "17".
    const std::size_t dash = middle.rfind('-');
    if (dash == std::string_view::npos) return is_digits(middle);
    return check_instance_id(middle.substr(0, dash)).has_value() && is_digits(middle.substr(dash + 1));
}

std::optional<std::int64_t> log_retention_cutoff(std::uint32_t retention_days, std::int64_t now) {
    if (retention_days == 0 || now < 0) return std::nullopt;
    // With 30 days and a now of 1,000,000 the difference is negative and becomes 0; no file is
    // then older, since write times are raised to 0 as well.
    return std::max<std::int64_t>(now - static_cast<std::int64_t>(retention_days) * kSecondsPerDay, 0);
}

Result<std::uint32_t> remove_old_logs(const std::filesystem::path& folder, std::int64_t cutoff,
                                      bool (*name_test)(std::string_view name)) {
    std::uint32_t deleted = 0;
    const auto logs = open_dir_no_follow(folder / "logs", false);
    if (!logs) return deleted;
    const auto entries = platform::list_folder_entries(*logs);
    if (!entries) return deleted;
    for (const platform::FolderEntry& entry : *entries) {
        if (entry.info.kind != platform::EntryKind::regular || !name_test(entry.name)) continue;
        // A name that no path of ours may hold (a reserved device name, a character Windows refuses)
        // is not one we wrote; that file stays, and the rest are still swept.
        if (!is_safe_relative_text("logs/" + entry.name)) continue;
        const std::int64_t written = std::max<std::int64_t>(entry.info.modified_seconds, 0);
        if (written >= cutoff) continue;
        const std::filesystem::path checked =
            PELLIX_TRY(validate_relative_path(folder, "logs/" + entry.name));
        PELLIX_TRY(remove_file_nofollow(checked));
        ++deleted;
    }
    return deleted;
}

Result<std::uint32_t> remove_old_loader_logs(const std::filesystem::path& data_dir, std::int64_t cutoff) {
    return remove_old_logs(data_dir, cutoff, is_kept_loader_log_name);
}

}  // namespace pellix::core

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.h"

// The logs a failed Forge or NeoForge installer leaves in the data folder's `logs` folder, where
// they outlive the instance folder of a failed creation. They follow the log retention of the
// settings as the game's session logs do: the log clean-up and every start remove the old ones.
namespace pellix::core {

// "loader-<instance id>-<unix seconds>.log", or "loader-<unix seconds>.log" for a run that had no
// instance: the names the installer run keeps its log under.
bool is_kept_loader_log_name(std::string_view name);

// The last-write time below which a log is old, for a retention of `retention_days` at `now`
// (seconds since 1970): now minus the days, not below 0. None when no log may go: a retention of
// 0 keeps logs for ever, and a clock before 1970 cannot tell their age.
std::optional<std::int64_t> log_retention_cutoff(std::uint32_t retention_days, std::int64_t now);

// Deletes the files of `folder`'s `logs` folder whose names pass `name_test` and that were last
// written before `cutoff` (a time before 1970 counts as 0), and answers how many went. Only regular
// files are looked at; folders and links, the `logs` folder itself among them, are left alone, and
// so is a file whose name no managed path may hold. A logs folder that cannot be listed deletes
// nothing; the first path check or removal that fails ends the call with its error, and what went
// before it stays gone.
Result<std::uint32_t> remove_old_logs(const std::filesystem::path& folder, std::int64_t cutoff,
                                      bool (*name_test)(std::string_view name));

// Deletes the kept loader logs of the data folder last written before `cutoff` (a time before 1970
// counts as 0), as remove_old_logs does.
Result<std::uint32_t> remove_old_loader_logs(const std::filesystem::path& data_dir, std::int64_t cutoff);

}  // namespace pellix::core

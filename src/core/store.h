#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/instance.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/wall_clock.h"

namespace pellix::core {

class Backend;

// Everything the launcher remembers between runs apart from the per-instance files, kept whole in
// settings.json.
struct Store {
    std::map<std::string, std::string> trusted_java;  // executable path -> SHA-256 at approval
    std::vector<std::string> trusted_jvm;
    std::vector<std::string> removed_accounts;
    std::vector<std::string> instance_roots;
    std::vector<Instance> instance_catalog;
    std::uint32_t schema = 1;
    Settings settings;
    std::vector<Account> accounts;
    std::vector<Activity> activity;  // oldest first

    bool operator==(const Store&) const = default;
};

template <>
struct RecordFields<Store> {
    static constexpr std::string_view name = "struct Store";
    static constexpr auto fields = std::tuple{
        field("trusted_java", &Store::trusted_java),
        field("trusted_jvm", &Store::trusted_jvm),
        field("removed_accounts", &Store::removed_accounts),
        field("instance_roots", &Store::instance_roots),
        field("instance_catalog", &Store::instance_catalog),
        field("schema", &Store::schema),
        field("settings", &Store::settings),
        field("accounts", &Store::accounts),
        field("activity", &Store::activity),
    };
};

inline constexpr std::string_view kSettingsFileName = "settings.json";
inline constexpr std::size_t kActivityLimit = 300;
inline constexpr std::int64_t kActivityMaxAgeSeconds = 2'592'000;  // 30 days

// Parses the text of settings.json without pruning: an object (or the positional array of at most
// nine members), members in any order, unknown keys dropped, a repeated member refused. A path given
// twice inside `trusted_java` keeps the later value.
Result<Store> parse_store(std::string_view text, const WallClock& clock = system_wall_clock());

// Drops "ready" entries and entries older than 30 days, then the oldest beyond 300.
void prune_activity(std::vector<Activity>& activity, std::int64_t now_unix_seconds);

// Reads <data_dir>/settings.json. No file there, or something other than a regular file (a folder),
// gives the default Store; a read or parse failure is returned and the file is left untouched. The
// loaded feed is pruned and `schema` set to 1.
Result<Store> load_store(const std::filesystem::path& data_dir, const WallClock& clock = system_wall_clock());

// The whole record in its fixed order, pretty with two-space indentation.
Result<std::string> serialize_store(const Store& store);

// Writes the record to `path` atomically. The caller holds the state lock.
Result<void> write_store_json(const std::filesystem::path& path, const Store& store);

// Takes the state lock and writes <data_dir>/settings.json from the in-memory record. Must not be
// called by a thread that holds the state lock.
Result<void> save_store(Backend& backend);

}  // namespace pellix::core

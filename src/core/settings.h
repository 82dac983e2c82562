#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json.h"

namespace pellix::core {

// The user's launcher configuration. The members are declared in their written order; the
// initialisers are the defaults of a fresh installation.
struct Settings {
    std::optional<std::string> instances_path;
    bool backup_before_changes = true;
    std::uint64_t backup_retention = 8;
    std::uint32_t log_retention_days = 30;
    bool update_checks = true;
    bool automatic_java = true;
    std::optional<std::string> java_path;
    std::string memory_mode = "manual";
    std::uint32_t min_memory = 512;
    std::uint32_t max_memory = 4096;
    std::vector<std::string> jvm_args;
    std::vector<std::string> game_args;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    bool fullscreen = false;
    std::uint64_t concurrency = 4;
    bool snapshots = false;
    std::optional<std::string> active_account;

    bool operator==(const Settings&) const = default;
};

inline constexpr std::size_t kSettingsFieldCount = 18;

// The position 0-17 of a member key in the written order, or empty for a key that is not a member
// (such a member is skipped when read).
std::optional<std::size_t> settings_field_index(std::string_view key);

// Reads a Settings record from a parsed value: an object (members in any order, unknown keys
// skipped, a repeated key refused, missing members at their defaults) or the positional array.
// Types are strict; values are not range-checked.
Result<Settings> read_settings(const JsonNode& node);
// Reads a whole text holding one Settings record (the preference file).
Result<Settings> read_settings(std::string_view text);

// All eighteen members in their fixed order, absent optionals as null.
nlohmann::ordered_json settings_to_json(const Settings& settings);
// The pretty two-space form of settings_to_json.
Result<std::string> write_settings_json(const Settings& settings);

// Resets every member to its default except `instances_path` and `active_account`.
void reset_settings(Settings& settings);

}  // namespace pellix::core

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
#include "core/record_fields.h"

namespace pellix::core {

// The user's launcher configuration. The initialisers are the defaults of a fresh installation.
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

template <>
struct RecordFields<Settings> {
    static constexpr std::string_view name = "struct Settings";
    static constexpr auto fields = std::tuple{
        field("instances_path", &Settings::instances_path),
        field("backup_before_changes", &Settings::backup_before_changes),
        field("backup_retention", &Settings::backup_retention),
        field("log_retention_days", &Settings::log_retention_days),
        field("update_checks", &Settings::update_checks),
        field("automatic_java", &Settings::automatic_java),
        field("java_path", &Settings::java_path),
        field("memory_mode", &Settings::memory_mode),
        field("min_memory", &Settings::min_memory),
        field("max_memory", &Settings::max_memory),
        field("jvm_args", &Settings::jvm_args),
        field("game_args", &Settings::game_args),
        field("width", &Settings::width),
        field("height", &Settings::height),
        field("fullscreen", &Settings::fullscreen),
        field("concurrency", &Settings::concurrency),
        field("snapshots", &Settings::snapshots),
        field("active_account", &Settings::active_account),
    };
};

inline constexpr std::size_t kSettingsFieldCount = field_count<Settings>;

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

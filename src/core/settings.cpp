#include "core/settings.h"

#include <array>

namespace pellix::core {

namespace {

constexpr std::array<std::string_view, kSettingsFieldCount> kSettingsKeys = {
    "instances_path",
    "backup_before_changes",
    "backup_retention",
    "log_retention_days",
    "update_checks",
    "automatic_java",
    "java_path",
    "memory_mode",
    "min_memory",
    "max_memory",
    "jvm_args",
    "game_args",
    "width",
    "height",
    "fullscreen",
    "concurrency",
    "snapshots",
    "active_account",
};

}  // namespace

std::optional<std::size_t> settings_field_index(std::string_view key) {
    for (std::size_t i = 0; i < kSettingsKeys.size(); ++i)
        if (kSettingsKeys[i] == key) return i;
    return std::nullopt;
}

Result<Settings> read_settings(const JsonNode& node) {
    auto record = PELLIX_TRY(node.record("struct Settings"));
    Settings out;
    PELLIX_TRY(record.read("instances_path", out.instances_path));
    PELLIX_TRY(record.read("backup_before_changes", out.backup_before_changes));
    PELLIX_TRY(record.read("backup_retention", out.backup_retention));
    PELLIX_TRY(record.read("log_retention_days", out.log_retention_days));
    PELLIX_TRY(record.read("update_checks", out.update_checks));
    PELLIX_TRY(record.read("automatic_java", out.automatic_java));
    PELLIX_TRY(record.read("java_path", out.java_path));
    PELLIX_TRY(record.read("memory_mode", out.memory_mode));
    PELLIX_TRY(record.read("min_memory", out.min_memory));
    PELLIX_TRY(record.read("max_memory", out.max_memory));
    PELLIX_TRY(record.read("jvm_args", out.jvm_args));
    PELLIX_TRY(record.read("game_args", out.game_args));
    PELLIX_TRY(record.read("width", out.width));
    PELLIX_TRY(record.read("height", out.height));
    PELLIX_TRY(record.read("fullscreen", out.fullscreen));
    PELLIX_TRY(record.read("concurrency", out.concurrency));
    PELLIX_TRY(record.read("snapshots", out.snapshots));
    PELLIX_TRY(record.read("active_account", out.active_account));
    PELLIX_TRY(record.finish());
    return out;
}

Result<Settings> read_settings(std::string_view text) {
    const JsonDocument document = PELLIX_TRY(parse_json_strict(text));
    return read_settings(document.root());
}

nlohmann::ordered_json settings_to_json(const Settings& s) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    const auto optional_text = [](const std::optional<std::string>& value) {
        return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    };
    out["instances_path"] = optional_text(s.instances_path);
    out["backup_before_changes"] = s.backup_before_changes;
    out["backup_retention"] = s.backup_retention;
    out["log_retention_days"] = s.log_retention_days;
    out["update_checks"] = s.update_checks;
    out["automatic_java"] = s.automatic_java;
    out["java_path"] = optional_text(s.java_path);
    out["memory_mode"] = s.memory_mode;
    out["min_memory"] = s.min_memory;
    out["max_memory"] = s.max_memory;
    out["jvm_args"] = s.jvm_args;
    out["game_args"] = s.game_args;
    out["width"] = s.width;
    out["height"] = s.height;
    out["fullscreen"] = s.fullscreen;
    out["concurrency"] = s.concurrency;
    out["snapshots"] = s.snapshots;
    out["active_account"] = optional_text(s.active_account);
    return out;
}

Result<std::string> write_settings_json(const Settings& settings) {
    return to_pretty_json(settings_to_json(settings));
}

void reset_settings(Settings& settings) {
    Settings fresh;
    fresh.instances_path = std::move(settings.instances_path);
    fresh.active_account = std::move(settings.active_account);
    settings = std::move(fresh);
}

}  // namespace pellix::core

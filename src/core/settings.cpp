/*
 * Reads, writes and resets the settings record through the generic field helpers, which work from
 * the member table declared for Settings. The text overload parses strictly and then takes the
 * same path as an already parsed node.
 */
#include "core/settings.h"

namespace pellix::core {

std::optional<std::size_t> settings_field_index(std::string_view key) {
    return field_index<Settings>(key);
}

Result<Settings> read_settings(const JsonNode& node) {
    Settings out;
    PELLIX_TRY(read_record(node, out));
    return out;
}

Result<Settings> read_settings(std::string_view text) {
    const JsonDocument document = PELLIX_TRY(parse_json_strict(text));
    return read_settings(document.root());
}

nlohmann::ordered_json settings_to_json(const Settings& settings) {
    return fields_to_json<nlohmann::ordered_json>(settings);
}

Result<std::string> write_settings_json(const Settings& settings) {
    return to_pretty_json(settings_to_json(settings));
}

void reset_settings(Settings& settings) {
    Settings fresh;
    // Both kept members must be moved out before the assignment below overwrites the record.
    fresh.instances_path = std::move(settings.instances_path);
    fresh.active_account = std::move(settings.active_account);
    settings = std::move(fresh);
}

}  // namespace pellix::core

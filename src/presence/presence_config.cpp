/*
 * Builds the presence configuration as JSON text from the build options and reads such text back
 * into a PresenceConfig. load_presence_config joins the two, so the built-in settings pass through
 * the same strict parsing as a text handed to parse_presence_config. read_config stops at the
 * first problem and returns it as an error, which parse_presence_config replaces with a
 * default-constructed configuration.
 */
#include "presence/presence_config.h"

#include <utility>

#include "core/json.h"
#include "presence/build_options.h"

namespace pellix::presence {

namespace {

// Fills a local object member by member, so a failure halfway through returns just the error and
// no caller sees a partly filled configuration.
core::Result<PresenceConfig> read_config(std::string_view text) {
    core::JsonParseOptions options;
    options.record_positions = false;
    const core::JsonDocument document = PELLIX_TRY(core::parse_json_strict(text, options));
    const core::JsonNode root = document.root();
    // The record reader would also take an array of the members; the configuration is an object.
    if (!root.value().is_object()) return std::unexpected(root.type_error("an object"));
    auto record = PELLIX_TRY(root.record("struct PresenceConfig"));
    PresenceConfig config;
    PELLIX_TRY(record.require("applicationId", config.applicationId));
    PELLIX_TRY(record.read("website", config.website));
    PELLIX_TRY(record.read("download", config.download));
    PELLIX_TRY(record.require("largeImage", config.largeImage));
    PELLIX_TRY(record.require("smallImages", config.smallImages));
    PELLIX_TRY(record.require("confirmedAssets", config.confirmedAssets));
    PELLIX_TRY(record.finish());
    return config;
}

}  // namespace

std::string built_in_presence_config_text() {
    // The URL is put between the quotes unescaped, so it must hold no character that JSON needs
    // escaped, such as a quote or a backslash.
    const std::string website =
        kBuildWebsiteUrl.empty() ? std::string("null") : "\"" + std::string(kBuildWebsiteUrl) + "\"";
    return "{\r\n"
           "  \"applicationId\": \"" +
           std::string(kBuildApplicationId) +
           "\",\r\n"
           "  \"website\": " +
           website +
           ",\r\n"
           "  \"download\": null,\r\n"
           "  \"largeImage\": \"pellix_logo\",\r\n"
           "  \"smallImages\": {\r\n"
           "    \"vanilla\": \"minecraft\",\r\n"
           "    \"fabric\": \"fabric\",\r\n"
           "    \"forge\": \"forge\",\r\n"
           "    \"neoforge\": \"neoforge\",\r\n"
           "    \"quilt\": \"quilt\",\r\n"
           "    \"modrinth\": \"modrinth\",\r\n"
           "    \"curseforge\": \"curseforge\"\r\n"
           "  },\r\n"
           "  \"confirmedAssets\": []\r\n"
           "}";
}

PresenceConfig parse_presence_config(std::string_view text) {
    auto config = read_config(text);
    return config ? std::move(*config) : PresenceConfig{};
}

PresenceConfig load_presence_config() {
    return parse_presence_config(built_in_presence_config_text());
}

}  // namespace pellix::presence

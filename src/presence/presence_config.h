#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The Discord application the presence speaks for and the image assets it offers, built into the
// program.
namespace pellix::presence {

struct PresenceConfig {
    // The handshake's client id: a positive decimal number as text, sent exactly as written here.
    std::string applicationId;
    std::optional<std::string> website;
    std::optional<std::string> download;
    // The asset key of the large image.
    std::string largeImage;
    // Loader or provider name -> asset key of the small image.
    std::map<std::string, std::string> smallImages;
    // The asset keys known to exist in the Discord application; only these are ever named.
    std::vector<std::string> confirmedAssets;

    bool operator==(const PresenceConfig&) const = default;
};

// The built-in configuration text: one object, two-space indents, CRLF line ends, with the
// application id and web page chosen when the program was configured.
std::string built_in_presence_config_text();

// Reads a configuration text. The four required members must be there with the right types;
// unknown members are ignored; a repeated member, a wrong type or text after the object yields the
// empty configuration (empty id and large image, nothing else), silently.
PresenceConfig parse_presence_config(std::string_view text);

// parse_presence_config of the built-in text. Never fails.
PresenceConfig load_presence_config();

}  // namespace pellix::presence

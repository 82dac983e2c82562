#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The activity object of Discord's Rich Presence as the program writes it.
namespace pellix::presence {

struct ActivityTimestamps {
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> end;
};

struct ActivityParty {
    std::optional<std::string> id;
    std::optional<std::array<std::int32_t, 2>> size;
};

struct ActivityAssets {
    std::optional<std::string> large_image;
    std::optional<std::string> large_text;
    std::optional<std::string> large_url;
    std::optional<std::string> small_image;
    std::optional<std::string> small_text;
    std::optional<std::string> small_url;
};

struct ActivitySecrets {
    std::optional<std::string> join;
    std::optional<std::string> spectate;
    std::optional<std::string> match;
};

struct ActivityButton {
    std::string label;
    std::string url;
};

// Every member is optional; the builder fills details, state, timestamps, assets and buttons.
struct RichPresenceActivity {
    std::optional<std::string> name;
    std::optional<std::string> state;
    std::optional<std::string> state_url;
    std::optional<std::string> details;
    std::optional<std::string> details_url;
    std::optional<ActivityTimestamps> timestamps;
    std::optional<ActivityParty> party;
    std::optional<ActivityAssets> assets;
    std::optional<ActivitySecrets> secrets;
    std::optional<std::vector<ActivityButton>> buttons;
    std::optional<std::uint8_t> type;
    std::optional<std::uint8_t> status_display_type;
};

// One object holding the present members only (an empty text is present), nested objects only
// when their member is present; members in ascending byte order of their names, never null.
nlohmann::json activity_to_json(const RichPresenceActivity& activity);

}  // namespace pellix::presence

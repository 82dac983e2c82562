/*
 * Turns an activity record into the JSON object sent to Discord, copying across just the fields
 * that hold a value. The scalar members go through one helper that tests the optional; each nested
 * group gets its own object or array first and is then filled in place. The function keeps no
 * state, and the order of its calls does not affect the written text.
 */
#include "presence/activity_record.h"

#include <string_view>

namespace pellix::presence {

namespace {

// nlohmann::json keeps object members in a std::map, so every object is written in byte order.
template <class T>
void put(nlohmann::json& object, std::string_view key, const std::optional<T>& value) {
    // The test is on the optional, not on the value inside, so a present 0 or empty text is still
    // written: a type of 0 gives "type":0.
    if (value) object[std::string(key)] = *value;
}

}  // namespace

nlohmann::json activity_to_json(const RichPresenceActivity& activity) {
    // Starts as an empty object because a default json value is null; an activity without members
    // must come out as {}, since null means clearing the presence in SET_ACTIVITY.
    nlohmann::json out = nlohmann::json::object();
    put(out, "name", activity.name);
    put(out, "state", activity.state);
    put(out, "state_url", activity.state_url);
    put(out, "details", activity.details);
    put(out, "details_url", activity.details_url);
    if (const auto& times = activity.timestamps) {
        // The assignment yields a reference to the stored member, so the lines below fill it in
        // place. A group that is present with both ends unset is written as {}.
        nlohmann::json& object = out["timestamps"] = nlohmann::json::object();
        put(object, "start", times->start);
        put(object, "end", times->end);
    }
    if (const auto& party = activity.party) {
        nlohmann::json& object = out["party"] = nlohmann::json::object();
        put(object, "id", party->id);
        // Both numbers travel together: a size of 2 and 5 becomes [2,5].
        if (party->size) object["size"] = nlohmann::json::array({(*party->size)[0], (*party->size)[1]});
    }
    if (const auto& assets = activity.assets) {
        nlohmann::json& object = out["assets"] = nlohmann::json::object();
        put(object, "large_image", assets->large_image);
        put(object, "large_text", assets->large_text);
        put(object, "large_url", assets->large_url);
        put(object, "small_image", assets->small_image);
        put(object, "small_text", assets->small_text);
        put(object, "small_url", assets->small_url);
    }
    if (const auto& secrets = activity.secrets) {
        nlohmann::json& object = out["secrets"] = nlohmann::json::object();
        put(object, "join", secrets->join);
        put(object, "spectate", secrets->spectate);
        put(object, "match", secrets->match);
    }
    if (const auto& buttons = activity.buttons) {
        // A present but empty list gives []; otherwise the buttons keep their order.
        nlohmann::json& array = out["buttons"] = nlohmann::json::array();
        for (const ActivityButton& button : *buttons)
            array.push_back({{"label", button.label}, {"url", button.url}});
    }
    put(out, "type", activity.type);
    put(out, "status_display_type", activity.status_display_type);
    return out;
}

}  // namespace pellix::presence

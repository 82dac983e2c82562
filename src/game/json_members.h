#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pellix::game {

// Generic metadata is read member by member: a member that is missing, or of another JSON type,
// counts as absent.
inline const nlohmann::json* json_member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

inline const std::string* json_text_member(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = json_member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

}  // namespace pellix::game

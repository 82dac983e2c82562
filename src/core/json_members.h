#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pellix::core {

// Loose metadata (answers of outside services, files other programs write) is read member by
// member: a member that is missing, or of another JSON type, counts as absent, and so does every
// member of a value that is no object.
inline const nlohmann::json* json_member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

inline const std::string* json_text_member(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = json_member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// The same for an object that may itself be absent, as json_member answers it.
inline const std::string* json_text_member(const nlohmann::json* object, std::string_view key) {
    return object ? json_text_member(*object, key) : nullptr;
}

// A copy of the member's text, for records that keep it.
inline std::optional<std::string> json_optional_text(const nlohmann::json& object, std::string_view key) {
    const std::string* text = json_text_member(object, key);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// A copy of the member's text; empty when it is absent.
inline std::string json_text_or_empty(const nlohmann::json& object, std::string_view key) {
    const std::string* text = json_text_member(object, key);
    return text ? *text : std::string();
}

}  // namespace pellix::core

#pragma once

// How CurseForge answers are read: a number counts as an integer only when it was written without
// fraction or exponent; anything of another type counts as absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_members.h"

namespace pellix::providers::curseforge {

// The value when it is a non-negative integer.
inline std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

// The value is the integer `wanted` (432.0 is not 432).
inline bool is_integer(const nlohmann::json& value, std::int64_t wanted) {
    if (value.is_number_unsigned())
        return wanted >= 0 && value.get<std::uint64_t>() == static_cast<std::uint64_t>(wanted);
    return value.is_number_integer() && value.get<std::int64_t>() == wanted;
}

// The member of an object, or null when the value is no object or lacks it, so that lookups chain.
inline const nlohmann::json& member(const nlohmann::json& object, std::string_view key) {
    static const nlohmann::json kNull;
    const nlohmann::json* found = core::json_member(object, key);
    return found ? *found : kNull;
}

// The decimal text of a non-negative integer member, "0" otherwise.
inline std::string decimal_id(const nlohmann::json& object, std::string_view key) {
    const auto number = non_negative_integer(member(object, key));
    return number ? std::to_string(*number) : std::string("0");
}

}  // namespace pellix::providers::curseforge

#pragma once

// The two content providers. A command parses a provider name once, where its arguments are read;
// the stored records (instance.json, content.json) keep the names as text, since they also name
// other sources ("local", "mrpack", …), and are read through parse_provider.

#include <optional>
#include <string_view>

#include "core/named_enum.h"

namespace pellix::core {

enum class Provider { modrinth, curseforge };

// The provider a name stands for, letter case included ("Modrinth" is none); none for any other text.
constexpr std::optional<Provider> parse_provider(std::string_view name) {
    if (name == "modrinth") return Provider::modrinth;
    if (name == "curseforge") return Provider::curseforge;
    return std::nullopt;
}

// The name parse_provider reads back: "modrinth" or "curseforge".
constexpr std::string_view provider_name(Provider provider) {
    return provider == Provider::curseforge ? "curseforge" : "modrinth";
}

template <>
struct EnumNames<Provider> {
    static constexpr auto parse = parse_provider;
    static constexpr auto name = provider_name;
};

}  // namespace pellix::core

#pragma once

// The two content providers. A command parses a provider name once, where its arguments are read;
// the stored records (instance.json, content.json) keep the names as text, since they also name
// other sources ("local", "mrpack", …), and are read through parse_provider.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/named_enum.h"

namespace pellix::core {

enum class Provider { modrinth, curseforge };

// How a provider is named: in records and arguments, and to the player.
struct ProviderNames {
    Provider provider;
    std::string_view name;
    std::string_view label;
};

// One row a provider, in the order of the enum.
inline constexpr std::array<ProviderNames, 2> kProviderNames{{
    {Provider::modrinth, "modrinth", "Modrinth"},
    {Provider::curseforge, "curseforge", "CurseForge"},
}};

// The provider a name stands for, letter case included ("Modrinth" is none); none for any other text.
constexpr std::optional<Provider> parse_provider(std::string_view name) {
    for (const ProviderNames& row : kProviderNames)
        if (row.name == name) return row.provider;
    return std::nullopt;
}

// The name parse_provider reads back: "modrinth" or "curseforge".
constexpr std::string_view provider_name(Provider provider) {
    return kProviderNames[static_cast<std::size_t>(provider)].name;
}

// The name the player reads: "Modrinth" or "CurseForge".
constexpr std::string_view provider_label(Provider provider) {
    return kProviderNames[static_cast<std::size_t>(provider)].label;
}

static_assert(
    [] {
        for (std::size_t i = 0; i < kProviderNames.size(); ++i)
            if (kProviderNames[i].provider != static_cast<Provider>(i)) return false;
        return true;
    }(),
    "kProviderNames is indexed by the enum");

template <>
struct EnumNames<Provider> {
    static constexpr auto parse = parse_provider;
    static constexpr auto name = provider_name;
};

}  // namespace pellix::core

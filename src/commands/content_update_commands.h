#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "commands/command_services.h"
#include "core/error.h"

// Whether the provider-managed content of an instance has newer versions.
namespace pellix::commands {

// Identifies the instance's files at Modrinth, then asks each item's provider for the versions of
// its project that fit the instance and stores the best one's id in the item's `update` (none when
// the installed version is the best). Items of providers outside `allowed` (when given) get none and
// cost no request; items without a project keep what they had. One failed lookup fails the whole
// check, and nothing of it is stored. Answers the content state.
struct ContentUpdatesArgs {
    std::string id;
    bool beta = false;
    std::optional<std::vector<std::string>> allowed_providers;
};
template <>
struct ArgFields<ContentUpdatesArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &ContentUpdatesArgs::id),
        arg("beta", &ContentUpdatesArgs::beta),
        arg("allowedProviders", &ContentUpdatesArgs::allowed_providers),
    };
};
core::Result<nlohmann::ordered_json> content_updates(CommandServices& services,
                                                     const ContentUpdatesArgs& args);

}  // namespace pellix::commands

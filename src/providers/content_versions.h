#pragma once

// The versions of one provider project that fit an instance, whichever provider it comes from, in
// the Modrinth shape and the order of preference.

#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "providers/provider_access.h"

namespace pellix::providers {

// `provider` is compared exactly: "modrinth" lists through fetch_modrinth_versions; any text other
// than "modrinth" or "curseforge" is "provider" "Unknown content provider"; "curseforge" lists the
// project's files for the instance's game version and loader. `installed` is the instance's content
// inventory, read only for Modrinth shader packs.
core::Result<std::vector<nlohmann::json>> list_content_versions(std::string_view provider,
                                                                std::string_view project,
                                                                std::string_view kind, core::Backend& backend,
                                                                const ProviderAccess& access,
                                                                const core::Instance& instance, bool beta,
                                                                std::span<const content::Item> installed);

}  // namespace pellix::providers

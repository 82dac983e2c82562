#pragma once

// The versions of one provider project that fit an instance, whichever provider it comes from, in
// the Modrinth shape and the order of preference.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/state.h"
#include "core/backend.h"
#include "core/content_kind.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/provider.h"
#include "providers/provider_access.h"
#include "providers/provider_services.h"

namespace pellix::providers {

// Modrinth lists through fetch_modrinth_versions; CurseForge lists the project's files for the
// instance's game version and loader; no provider (a name that is neither) is "provider" "Unknown
// content provider". `installed` is the instance's content inventory, read only where the provider's
// versions_read_inventory says so (Modrinth shader packs).
inline core::Result<std::vector<nlohmann::json>> list_content_versions(
    std::optional<core::Provider> provider, std::string_view project, std::optional<core::ProjectKind> kind,
    core::Backend& backend, const ProviderAccess& access, const core::Instance& instance, bool beta,
    std::span<const content::Item> installed) {
    const ProviderServices* services = PELLIX_TRY(provider_services(provider, "Unknown content provider"));
    return services->versions(backend, access, project, kind, instance, beta, installed);
}

}  // namespace pellix::providers

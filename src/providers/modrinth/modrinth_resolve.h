#pragma once

// Resolution of a request for a Modrinth project into an install plan: the chosen version and file,
// every required dependency (depth first), the optional ones by name, and the fingerprint.

#include <span>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "providers/content_plan.h"
#include "providers/provider_access.h"

namespace pellix::providers::modrinth {

// Resolves `request` for the instance, whose content inventory is `installed`. A data pack needs a
// world folder holding level.dat and a shader pack an installed shader loader; both are checked
// before any request. Requests go one at a time in the order the walk needs them; any failure ends
// the resolution and no partial plan is returned. Nothing is written.
core::Result<ContentPlan> resolve_modrinth_plan(core::Backend& backend, const ProviderAccess& access,
                                                const core::Instance& instance, const ContentRequest& request,
                                                std::span<const content::Item> installed);

}  // namespace pellix::providers::modrinth

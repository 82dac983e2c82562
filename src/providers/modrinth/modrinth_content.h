#pragma once

// The Modrinth operations that start from an instance as it is on disk: each finds the instance
// folder, takes the content inventory (scan_content_inventory, which writes content.json) and then
// runs the inner operation on it. The caller holds the instance's busy mark.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/state.h"
#include "core/backend.h"
#include "core/content_kind.h"
#include "core/error.h"
#include "core/instance.h"
#include "providers/content_plan.h"
#include "providers/provider_access.h"

namespace pellix::providers::modrinth {

// The plan walk with the Modrinth source, against the instance's current inventory.
core::Result<ContentPlan> resolve_modrinth_content(core::Backend& backend, const ProviderAccess& access,
                                                   const core::Instance& instance,
                                                   const ContentRequest& request);

// record_modrinth_hashes on the instance's current inventory: the items not yet identified are
// looked up by SHA-512 and the state is written and returned.
core::Result<content::State> lookup_content_hashes(core::Backend& backend, const ProviderAccess& access,
                                                   std::string_view instance_id);

}  // namespace pellix::providers::modrinth

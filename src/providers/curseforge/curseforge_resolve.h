#pragma once

// Resolution of a request for a CurseForge project into an install plan, the same walk as the
// Modrinth resolver's: the chosen file, every required dependency depth first, the optional ones by
// id, and a fingerprint that ignores the one-time ticket of proxy download links.

#include <span>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "providers/content_plan.h"
#include "providers/provider_access.h"

namespace pellix::providers::curseforge {

// Resolves `request` for the instance, whose content inventory is `installed`. A data pack needs a
// world holding level.dat and a shader pack an enabled shader loader; both are checked before any
// request. A project is planned once however its id is written ("007" and "7" are one project).
// Any failure ends the resolution; nothing is written.
core::Result<ContentPlan> resolve_curseforge_plan(core::Backend& backend, const ProviderAccess& access,
                                                  const core::Instance& instance,
                                                  const ContentRequest& request,
                                                  std::span<const content::Item> installed);

// The plan's fingerprint with the query of each download link on the path
// /v1/download/<project>/<version> removed when that query holds nothing but "ticket" parameters.
core::Result<std::string> curseforge_plan_fingerprint(std::span<const ContentPlanItem> items,
                                                      const core::Instance& instance,
                                                      const std::optional<std::string>& world);

}  // namespace pellix::providers::curseforge

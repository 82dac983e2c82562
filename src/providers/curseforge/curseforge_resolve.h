#pragma once

// What the plan walk (providers/plan_source.h) reads from CurseForge: project records by numeric id
// (their class is the content kind), files as provider versions, dependency records by project id,
// and the file's download link with its SHA-1; the fingerprint ignores the one-time ticket of proxy
// download links.

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/error.h"
#include "core/instance.h"
#include "providers/content_plan.h"
#include "providers/plan_source.h"

namespace pellix::providers::curseforge {

// The source of one resolution. A data pack needs a world holding level.dat and a shader pack an
// enabled shader loader (checked before any request). A project is planned once however its id is
// written ("007" and "7" are one project); the plan item keeps the id as written.
std::unique_ptr<PlanSource> curseforge_plan_source(const ResolveScope& scope);

// The plan's fingerprint with the query of each download link on the path
// /v1/download/<project>/<version> removed when that query holds nothing but "ticket" parameters.
core::Result<std::string> curseforge_plan_fingerprint(std::span<const ContentPlanItem> items,
                                                      const core::Instance& instance,
                                                      const std::optional<std::string>& world);

}  // namespace pellix::providers::curseforge

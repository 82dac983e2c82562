#pragma once

// What the plan walk (providers/plan_source.h) reads from Modrinth: projects by id or slug (the
// requested one is fetched first for its canonical id), versions by id or as the instance's list,
// dependency records by project or version id, and the primary file with its SHA-512.

#include <memory>

#include "providers/plan_source.h"

namespace pellix::providers::modrinth {

// The source of one resolution. A project fetched as a dependency is kept until its turn comes, so
// that it is not fetched twice; a data pack needs a world holding level.dat and a shader pack an
// installed shader loader (checked before any request).
std::unique_ptr<PlanSource> modrinth_plan_source(const ResolveScope& scope);

}  // namespace pellix::providers::modrinth

#pragma once

// Whether several install plans can go into one instance together.

#include <span>

#include "content/state.h"
#include "core/error.h"
#include "providers/content_plan.h"

namespace pellix::providers {

// Every project planned more than once (same provider, project, kind and world) is planned at one
// version, and no item that will be active after the install is declared incompatible by another
// active planned item, or by one with installed content that stays enabled. An item is active when
// it is a required dependency, or when it updates no installed item, or when the installed item it
// updates is enabled. The first disagreement is returned ("dependency", reason "dependency_version"
// or "conflict"). Reads only; quadratic in the planned items.
core::Result<void> check_dependency_versions(std::span<const ContentPlan> plans,
                                             std::span<const content::Item> installed);

}  // namespace pellix::providers

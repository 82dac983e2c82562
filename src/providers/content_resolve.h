#pragma once

// The one entry point of content resolution: a request goes to its provider's resolver.

#include <span>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "providers/content_plan.h"
#include "providers/provider_access.h"

namespace pellix::providers {

// The request's provider, compared exactly, picks the resolver: "modrinth" or "curseforge"; any
// other text is "provider" "Unknown content provider". The resolver's plan or error is returned as
// it is.
core::Result<ContentPlan> resolve_content(core::Backend& backend, const ProviderAccess& access,
                                          const core::Instance& instance, const ContentRequest& request,
                                          std::span<const content::Item> installed);

}  // namespace pellix::providers

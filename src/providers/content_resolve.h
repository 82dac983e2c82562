#pragma once

// The one entry point of content resolution: a request goes to the walk with its provider's source.

#include <span>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "providers/content_plan.h"
#include "providers/provider_access.h"

namespace pellix::providers {

// The request's provider picks the source the walk (resolve_plan) reads; a request whose provider
// name was neither provider is "provider" "Unknown content provider". The plan or error is returned
// as it is.
core::Result<ContentPlan> resolve_content(core::Backend& backend, const ProviderAccess& access,
                                          const core::Instance& instance, const ContentRequest& request,
                                          std::span<const content::Item> installed);

}  // namespace pellix::providers

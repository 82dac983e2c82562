#include "providers/content_resolve.h"

#include "providers/curseforge/curseforge_resolve.h"
#include "providers/modrinth/modrinth_resolve.h"

namespace pellix::providers {

core::Result<ContentPlan> resolve_content(core::Backend& backend, const ProviderAccess& access,
                                          const core::Instance& instance, const ContentRequest& request,
                                          std::span<const content::Item> installed) {
    if (request.provider == "modrinth")
        return modrinth::resolve_modrinth_plan(backend, access, instance, request, installed);
    if (request.provider == "curseforge")
        return curseforge::resolve_curseforge_plan(backend, access, instance, request, installed);
    return std::unexpected(core::BackendError(core::codes::kProvider, "Unknown content provider"));
}

}  // namespace pellix::providers

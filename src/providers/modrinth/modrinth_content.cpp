/*
 * Two entry points that lead from an instance on disk to a result. Both resolve the instance
 * folder and scan the content first, and an error in either step ends the operation before any
 * lookup. One then runs the plan walk over the scanned items, the other passes the whole state on
 * to the hash lookup.
 */
#include "providers/modrinth/modrinth_content.h"

#include "content/inventory.h"
#include "core/instance_registry.h"
#include "providers/modrinth/modrinth_api.h"
#include "providers/modrinth/modrinth_lookup.h"
#include "providers/modrinth/modrinth_resolve.h"

namespace pellix::providers::modrinth {

core::Result<ContentPlan> resolve_modrinth_content(core::Backend& backend, const ProviderAccess& access,
                                                   const core::Instance& instance,
                                                   const ContentRequest& request) {
    // The folder itself is not used here; the call stops an instance that does not resolve before
    // the scan starts.
    PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));
    const content::State state = PELLIX_TRY(content::scan_content_inventory(backend, instance.id));
    const ResolveScope scope{backend, access, instance, request, state.items};
    // The source is a temporary that lives until resolve_plan has returned.
    return resolve_plan(scope, *modrinth_plan_source(scope));
}

core::Result<content::State> lookup_content_hashes(core::Backend& backend, const ProviderAccess& access,
                                                   std::string_view instance_id) {
    const std::filesystem::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance_id));
    content::State state = PELLIX_TRY(content::scan_content_inventory(backend, instance_id));
    return record_modrinth_hashes(backend, access, folder, std::move(state));
}

}  // namespace pellix::providers::modrinth

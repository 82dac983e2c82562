/*
 * Picks the services object of a provider: one overload switches over the provider value, the
 * other first turns an empty provider into an error and then relies on the switch.
 */
#include "providers/provider_services.h"

#include "providers/curseforge/curseforge_services.h"
#include "providers/modrinth/modrinth_services.h"

namespace pellix::providers {

const ProviderServices& provider_services(core::Provider provider) {
    switch (provider) {
        case core::Provider::modrinth:
            return modrinth::modrinth_services();
        case core::Provider::curseforge:
            return curseforge::curseforge_services();
    }
    core::check_failed("provider is a Provider", __FILE__, __LINE__);
}

core::Result<const ProviderServices*> provider_services(std::optional<core::Provider> provider,
                                                        std::string_view unknown) {
    if (!provider) return std::unexpected(core::BackendError(core::codes::kProvider, unknown));
    // The address is taken from a reference, so a successful result never holds null; the caller
    // does not own the object.
    return &provider_services(*provider);
}

}  // namespace pellix::providers

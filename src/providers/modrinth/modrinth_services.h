#pragma once

// Modrinth as a provider object (providers/provider_services.h).

#include "providers/provider_services.h"

namespace pellix::providers::modrinth {

const ProviderServices& modrinth_services();

}  // namespace pellix::providers::modrinth

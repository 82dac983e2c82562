#pragma once

// CurseForge as a provider object (providers/provider_services.h).

#include "providers/provider_services.h"

namespace pellix::providers::curseforge {

const ProviderServices& curseforge_services();

}  // namespace pellix::providers::curseforge

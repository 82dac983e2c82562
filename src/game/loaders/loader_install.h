#pragma once

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/instance.h"
#include "core/runtime.h"
#include "game/game_endpoints.h"
#include "game/loaders/official_installer.h"

// Installing a Forge or NeoForge loader from its downloaded and verified installer.
namespace pellix::game::loaders {

// Reads the installer's install_profile.json and installs from it: a profile with `versionInfo` is a
// legacy installer and is unpacked without Java; any other must target the instance's game version
// ("Installer targets a different Minecraft version"), name its own version document in `json`
// ("Legacy installer schema is not supported", code "loader_unsupported") and list every processor
// among its libraries; it is then run, and its files are recorded with the loader, game version
// and loader version in the instance's loader.json. Returns the loader profile. A cancel seen after
// the record was written is still "cancelled" (the record stays). `run.minecraft` and `run.loader`
// are taken from the instance.
core::Result<nlohmann::json> install_from_installer(core::Runtime& runtime, const core::Instance& instance,
                                                    OfficialInstallerRun run, const GameEndpoints& endpoints);

}  // namespace pellix::game::loaders

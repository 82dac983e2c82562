#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/provider.h"
#include "core/runtime.h"
#include "net/endpoints.h"

// Whether a newer version of an instance's pack exists, and the plan of updating to it.
namespace pellix::modpacks {

struct PackUpdatePlan {
    core::Provider provider;  // the one that manages the pack
    std::string version;      // the target version id
    std::string name;         // its version number, else its id
    std::uint64_t user_files = 0;
    // SHA-256 (lower-case hex) of the plan document: the target, the installed version, the game
    // version, the loader and every field of every content item. Any change there changes it.
    std::string fingerprint;
};

// The pack version an update would pick from a provider's list: among the releases (every version
// with `beta`), the greatest `date_published` compared byte by byte, the later in the list on a
// tie; a version without a text date ranks below any with one. Null when there is no candidate.
const nlohmann::json* choose_pack_target(const std::vector<nlohmann::json>& versions, bool beta);

// The Modrinth versions of the instance's pack for its game version and loader, as listed.
core::Result<std::vector<nlohmann::json>> fetch_pack_versions(core::Backend& backend,
                                                              std::string_view modrinth_api,
                                                              const core::Instance& instance,
                                                              const core::CancelFlag& cancel);

// The plan of updating the instance's pack to its newest compatible version (see choose_pack_target),
// which must be newer than the installed one. Rescans the instance's content (content.json is
// written). Modrinth packs are listed for the instance's game version and loader; CurseForge packs
// through the pack project's file listing, releases only unless `beta`. Refusals: "modpack" for an
// instance that no provider manages or without its project, "pack_no_update" when nothing newer fits.
core::Result<PackUpdatePlan> check_pack_update(core::Backend& backend, const net::Endpoints& endpoints,
                                               std::string_view instance_id, bool beta,
                                               const core::CancelFlag& cancel = {});

// For every instance a provider manages (of `allowed` providers when given), whether a newer pack
// version is available, stored in its `update_available`. The newest version is chosen as the
// update itself would choose it without pre-releases, so the scan never offers an update that the
// preview then declines as a beta. Instances busy with another operation are passed over; a
// provider failure becomes the instance's {id, error} entry.
core::Result<nlohmann::ordered_json> check_modpack_updates(
    const std::shared_ptr<core::Backend>& backend, const net::Endpoints& endpoints,
    const std::optional<std::vector<std::string>>& allowed);

}  // namespace pellix::modpacks

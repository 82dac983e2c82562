#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/operation_context.h"
#include "core/provider.h"
#include "core/runtime.h"
#include "modpacks/install_request.h"
#include "modpacks/pack_verification.h"
#include "net/endpoints.h"

// One object a provider for what its modpacks need: the versions an update chooses from, the
// installer of a staged version, what the update carries over of the staged pack's own files, and
// the pack's verification. The update check and apply, the update flow and the verification step
// choose it once from the instance's provider. modrinth_pack.cpp and curseforge_pack.cpp each hold one.
namespace pellix::modpacks {

class PackServices {
  public:
    virtual ~PackServices() = default;

    // The versions of the instance's pack for its game version and loader, for choose_pack_target;
    // pre-releases left out unless `beta` where the provider lists them apart.
    virtual core::Result<std::vector<nlohmann::json>> versions(core::Backend& backend,
                                                               const net::Endpoints& endpoints,
                                                               const core::Instance& instance, bool beta,
                                                               const core::CancelFlag& cancel) const = 0;
    // The request's version installed below `request.root` by the provider's installer, whose stages
    // the task reports as "content_pack"; answers the instance folder it made.
    virtual core::Result<std::filesystem::path> install(
        const InstallerServices& services, const InstallRequest& request,
        const std::shared_ptr<core::OperationContext>& context) const = 0;
    // What the staged pack says of itself, in the shape of pellix-instance.json.
    virtual core::Result<nlohmann::json> staged_metadata(const std::filesystem::path& staged,
                                                         const core::Instance& live) const = 0;
    // A staged file that is the installer's record of the staged instance, not the pack's.
    virtual bool installer_record(std::string_view relative) const = 0;
    // The staged pack's list of its content files, which marks them as the pack's.
    virtual std::string_view content_list() const = 0;
    // The staged pack's metadata files as the instance folder `folder` takes them: each file's name
    // and its document.
    virtual core::Result<std::vector<std::pair<std::string_view, nlohmann::json>>> carried_metadata(
        const std::filesystem::path& staged, const std::filesystem::path& folder,
        const core::Instance& live) const = 0;
    // The pack step of the instance's verification (see verify_pack_files).
    virtual core::Result<void> verify(core::Backend& backend, const core::Instance& instance,
                                      const std::shared_ptr<core::OperationContext>& context, bool repair,
                                      const PackCheckServices& services) const = 0;
};

const PackServices& pack_services(core::Provider provider);

const PackServices& modrinth_pack();
const PackServices& curseforge_pack();

}  // namespace pellix::modpacks

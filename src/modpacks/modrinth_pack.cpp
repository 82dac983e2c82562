/*
 * Serves Modrinth packs through the PackServices interface, mostly by handing each call to a
 * shared function: version lists, installs and checks are all done elsewhere. Its own work is
 * reading JSON from a staged folder and adjusting it for the instance that is already live. The
 * class holds no state, so one object behind modrinth_pack serves all callers.
 */
#include "core/files.h"
#include "core/tasks.h"
#include "core/utf8.h"
#include "modpacks/modrinth_installer.h"
#include "modpacks/pack_metadata.h"
#include "modpacks/pack_services.h"
#include "modpacks/pack_update_check.h"

namespace pellix::modpacks {

namespace {

namespace fs = std::filesystem;
using core::Result;
using nlohmann::json;

constexpr std::string_view kIndexFile = "modrinth.index.json";

// A Modrinth pack (and an imported .mrpack) carries its own pellix-instance.json and index.
class ModrinthPack final : public PackServices {
  public:
    // Modrinth lists pre-releases beside releases; choose_pack_target tells them apart.
    Result<std::vector<json>> versions(core::Backend& backend, const net::Endpoints& endpoints,
                                       const core::Instance& instance, bool,
                                       const core::CancelFlag& cancel) const override {
        // The unnamed flag is ignored, so the list comes back the same whichever value the caller
        // passes.
        return fetch_pack_versions(backend, endpoints.modrinth_api, instance, cancel);
    }

    Result<fs::path> install(const InstallerServices& services, const InstallRequest& request,
                             const std::shared_ptr<core::OperationContext>& context) const override {
        // The reporter captures the shared pointer by value, so the context lives at least as long
        // as any copy of the reporter does.
        return install_modrinth_pack(services, request, context, [context](const InstallProgress& snapshot) {
            core::emit_progress(*context, "content_pack", snapshot.status, snapshot.file);
        });
    }

    Result<json> staged_metadata(const fs::path& staged, const core::Instance&) const override {
        return read_pack_json(staged / kPackInstanceFile);
    }

    // The answer is false whatever name is asked about.
    bool installer_record(std::string_view) const override { return false; }

    std::string_view content_list() const override { return kIndexFile; }

    // The index as the new version has it; the identity names the live instance and its folder.
    Result<std::vector<std::pair<std::string_view, json>>> carried_metadata(
        const fs::path& staged, const fs::path& folder, const core::Instance& live) const override {
        // Nothing is written here: the caller gets file names paired with their new content. A
        // failed read of either staged file ends the call with that error, so a partial list is
        // not returned.
        std::vector<std::pair<std::string_view, json>> files;
        files.emplace_back(kIndexFile, PELLIX_TRY(read_pack_json(staged / kIndexFile)));
        json identity = PELLIX_TRY(read_pack_json(staged / kPackInstanceFile));
        // These two values must come from the live side, since the staged copy describes the new
        // version's own install. An instance the user calls "My World" keeps that name after an
        // update.
        identity["instance_path"] = core::utf8_lossy(folder.string());
        identity["name"] = live.name;
        files.emplace_back(kPackInstanceFile, std::move(identity));
        return files;
    }

    Result<void> verify(core::Backend& backend, const core::Instance& instance,
                        const std::shared_ptr<core::OperationContext>& context, bool repair,
                        const PackCheckServices& services) const override {
        return verify_modrinth_pack(backend, instance, context, repair, services);
    }
};

}  // namespace

// The object is built on the first call, which C++ makes safe between threads, and the reference
// stays valid until the program ends.
const PackServices& modrinth_pack() {
    static const ModrinthPack pack;
    return pack;
}

}  // namespace pellix::modpacks

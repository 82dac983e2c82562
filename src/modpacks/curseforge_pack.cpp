#include <algorithm>
#include <utility>

#include "core/files.h"
#include "core/instance.h"
#include "modpacks/curseforge_installer.h"
#include "modpacks/pack_metadata.h"
#include "modpacks/pack_services.h"
#include "providers/curseforge/curseforge_files.h"
#include "providers/provider_access.h"

namespace pellix::modpacks {

namespace {

namespace fs = std::filesystem;
using core::Result;
using nlohmann::json;

// A CurseForge pack's installer writes the staged instance's own instance.json, with the receipts
// (curseforge-files.json), the manifest and pack-content-files.json beside it.
class CurseForgePack final : public PackServices {
  public:
    // The pack project's files as versions, ordered releases first and newest first. CurseForge
    // names no "vanilla" loader: a vanilla pack's files are the ones that name no loader at all.
    Result<std::vector<json>> versions(core::Backend& backend, const net::Endpoints& endpoints,
                                       const core::Instance& instance, bool beta,
                                       const core::CancelFlag& cancel) const override {
        providers::ProviderAccess access;
        access.endpoints = &endpoints;
        access.cancel = cancel;
        const bool vanilla = instance.loader == "vanilla";
        std::vector<json> versions = PELLIX_TRY(providers::curseforge::list_curseforge_files(
            backend, access, core::ProjectKind::modpack, instance.project_id.value_or(""), instance.minecraft,
            vanilla ? std::string_view() : std::string_view(instance.loader), beta));
        if (vanilla)
            std::erase_if(versions, [](const json& version) {
                const auto loaders = version.find("loaders");
                return loaders != version.end() && loaders->is_array() && !loaders->empty();
            });
        return versions;
    }

    // The archive is kept in the request's cache, which is made first.
    Result<fs::path> install(const InstallerServices& services, const InstallRequest& request,
                             const std::shared_ptr<core::OperationContext>& context) const override {
        PELLIX_TRY(core::create_dir_safe(request.cache));
        const core::Instance staged = PELLIX_TRY(install_curseforge_version(services, request, context));
        return request.root / staged.id;
    }

    // The facts of the instance.json the installer wrote, which must still be a CurseForge pack of
    // the live instance's loader.
    Result<json> staged_metadata(const fs::path& staged, const core::Instance& live) const override {
        const std::string text = PELLIX_TRY(core::read_json_limited(staged / "instance.json"));
        const core::Instance pack = PELLIX_TRY(core::parse_instance(text));
        if (core::parse_provider(pack.provider) != core::Provider::curseforge || pack.loader != live.loader)
            return std::unexpected(core::BackendError(core::codes::kContentIncompatible,
                                                      "Pack update changes provider or loader"));
        json dependencies = {{"minecraft", pack.minecraft}};
        if (pack.loader != "vanilla") {
            const std::string key = pack.loader == "quilt"    ? "quilt-loader"
                                    : pack.loader == "fabric" ? "fabric-loader"
                                                              : pack.loader;
            dependencies[key] = pack.loader_version ? json(*pack.loader_version) : json();
        }
        return json{{"project_id", pack.project_id ? json(*pack.project_id) : json()},
                    {"version_id", pack.version_id ? json(*pack.version_id) : json()},
                    {"pack_version", pack.version_name},
                    {"dependencies", std::move(dependencies)}};
    }

    // The staged pack's record beside its files; a content state and a content scan's cache below
    // .pellix-content, where no pack file may go, are Pellix's own as well.
    bool installer_record(std::string_view relative) const override {
        return relative == "content.json" || relative == "instance.json" ||
               relative.starts_with(".pellix-content/");
    }

    std::string_view content_list() const override { return kPackContentFile; }

    Result<std::vector<std::pair<std::string_view, json>>> carried_metadata(
        const fs::path& staged, const fs::path&, const core::Instance&) const override {
        std::vector<std::pair<std::string_view, json>> files;
        for (const std::string_view name : {kCurseForgeReceiptFile, kCurseForgeManifestFile})
            files.emplace_back(name, PELLIX_TRY(read_pack_json(staged / name)));
        return files;
    }

    // The receipts are checked whatever `repair` says.
    Result<void> verify(core::Backend& backend, const core::Instance& instance,
                        const std::shared_ptr<core::OperationContext>& context, bool,
                        const PackCheckServices& services) const override {
        return verify_curseforge_pack(backend, instance, context, services);
    }
};

}  // namespace

const PackServices& curseforge_pack() {
    static const CurseForgePack pack;
    return pack;
}

}  // namespace pellix::modpacks

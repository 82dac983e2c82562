/*
 * Sends a request for a project's versions to the provider named in it, handing each one the
 * arguments in the form its own function takes.
 */
#include "providers/content_versions.h"

#include "providers/curseforge/curseforge_files.h"
#include "providers/modrinth/modrinth_api.h"

namespace pellix::providers {

core::Result<std::vector<nlohmann::json>> list_content_versions(
    std::optional<core::Provider> provider, std::string_view project, std::optional<core::ProjectKind> kind,
    core::Backend& backend, const ProviderAccess& access, const core::Instance& instance, bool beta,
    std::span<const content::Item> installed) {
    // Must come first, since the optional is dereferenced below.
    if (!provider)
        return std::unexpected(core::BackendError(core::codes::kProvider, "Unknown content provider"));
    if (*provider == core::Provider::curseforge)
        return curseforge::list_curseforge_files(backend, access, kind, project, instance.minecraft,
                                                 instance.loader, beta);
    // Modrinth takes the kind converted to a content kind and the whole instance, whereas
    // CurseForge gets the project kind as given.
    return modrinth::fetch_modrinth_versions(backend, access, project, instance, core::content_kind(kind),
                                             beta, installed);
}

}  // namespace pellix::providers

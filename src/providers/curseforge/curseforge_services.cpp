/*
 * Adapts the CurseForge functions to the ProviderServices interface, so that code holding only the
 * interface can search, read a project, list its files or start a plan walk. The object has no
 * state: each call takes backend, access and instance from its caller, and results and errors go
 * back as they came. One shared object serves the whole program.
 */
#include "providers/curseforge/curseforge_services.h"

#include "providers/catalog.h"
#include "providers/curseforge/curseforge_files.h"
#include "providers/curseforge/curseforge_resolve.h"

namespace pellix::providers::curseforge {

namespace {

using core::Result;
using nlohmann::json;

class CurseForgeServices final : public ProviderServices {
  public:
    // A strict search filters by the instance's game version and loader; no category.
    Result<json> search(core::Backend& backend, const ProviderAccess& access, const core::Instance& instance,
                        std::optional<core::ProjectKind> kind, std::string_view query, std::string_view sort,
                        std::uint32_t offset, bool strict) const override {
        return search_curseforge(backend, access, kind, query, sort, strict ? instance.minecraft : "",
                                 strict ? instance.loader : "", "", offset, kContentSearchPage);
    }

    Result<json> project(core::Backend& backend, const ProviderAccess& access,
                         std::string_view project) const override {
        return fetch_curseforge_project(backend, access, project);
    }

    // Must change together with versions(), which leaves its inventory argument unnamed and so
    // gives the same list for any installed content.
    bool versions_read_inventory(std::optional<core::ProjectKind>) const override { return false; }

    Result<std::vector<json>> versions(core::Backend& backend, const ProviderAccess& access,
                                       std::string_view project, std::optional<core::ProjectKind> kind,
                                       const core::Instance& instance, bool beta,
                                       std::span<const content::Item>) const override {
        return list_curseforge_files(backend, access, kind, project, instance.minecraft, instance.loader,
                                     beta);
    }

    std::unique_ptr<PlanSource> plan_source(const ResolveScope& scope) const override {
        return curseforge_plan_source(scope);
    }

    // CurseForge publishes SHA-1 only; the inventory's SHA-512 is taken from the downloaded file.
    FileDigest file_digest() const override {
        // SHA-1 has 160 bits, which at four bits a digit makes the 40 hex digits.
        return {.algorithm = "sha1", .hex_digits = 40, .inventory_hash = false};
    }
};

}  // namespace

const ProviderServices& curseforge_services() {
    // Built on the first call, which the language makes thread-safe, and alive until the program
    // ends, so callers may keep the reference.
    static const CurseForgeServices services;
    return services;
}

}  // namespace pellix::providers::curseforge

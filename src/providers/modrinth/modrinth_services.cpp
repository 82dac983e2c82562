/*
 * Adapts the general provider interface to Modrinth: searches, project details and version lists
 * are forwarded to the Modrinth request functions, and a plan walk gets a new source for its one
 * scope. The object holds no state of its own, so callers share a single const instance and bring
 * the backend, access and instance along with the call.
 */
#include "providers/modrinth/modrinth_services.h"

#include "providers/catalog.h"
#include "providers/modrinth/modrinth_api.h"
#include "providers/modrinth/modrinth_resolve.h"

namespace pellix::providers::modrinth {

namespace {

using core::Result;
using nlohmann::json;

class ModrinthServices final : public ProviderServices {
  public:
    Result<json> search(core::Backend& backend, const ProviderAccess& access, const core::Instance& instance,
                        std::optional<core::ProjectKind> kind, std::string_view query, std::string_view sort,
                        std::uint32_t offset, bool strict) const override {
        return search_modrinth(backend, access, instance, kind, query, sort, offset, strict);
    }

    Result<json> project(core::Backend& backend, const ProviderAccess& access,
                         std::string_view project) const override {
        return fetch_modrinth_project_details(backend, access, project);
    }

    // A shader pack's versions are kept for the shader loaders the instance has.
    bool versions_read_inventory(std::optional<core::ProjectKind> kind) const override {
        // An empty kind compares unequal to shader, so a request that names no kind answers false.
        return kind == core::ProjectKind::shader;
    }

    Result<std::vector<json>> versions(core::Backend& backend, const ProviderAccess& access,
                                       std::string_view project, std::optional<core::ProjectKind> kind,
                                       const core::Instance& instance, bool beta,
                                       std::span<const content::Item> installed) const override {
        return fetch_modrinth_versions(backend, access, project, instance, core::content_kind(kind), beta,
                                       installed);
    }

    std::unique_ptr<PlanSource> plan_source(const ResolveScope& scope) const override {
        return modrinth_plan_source(scope);
    }

    FileDigest file_digest() const override {
        // SHA-512 gives 512 bits at four bits a hex digit, hence 128 digits.
        return {.algorithm = "sha512", .hex_digits = 128, .inventory_hash = true};
    }
};

}  // namespace

const ProviderServices& modrinth_services() {
    // Built on the first call, and only once even if several threads arrive together; it lives
    // until the program exits, so the returned reference may be kept.
    static const ModrinthServices services;
    return services;
}

}  // namespace pellix::providers::modrinth

#pragma once

// One object a content provider: everything the catalogue, the content manager and the plan walk
// ask of Modrinth or CurseForge goes through it, chosen once from the provider where a flow starts.
// Each provider implements it in its own folder (modrinth/, curseforge/); provider_services names
// the object of each.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/state.h"
#include "core/backend.h"
#include "core/content_kind.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/provider.h"
#include "providers/plan_source.h"
#include "providers/provider_access.h"

namespace pellix::providers {

// The digest a planned file record is checked by.
struct FileDigest {
    std::string_view algorithm;  // the member of the record's "hashes"
    std::size_t hex_digits;
    // The digest is the content inventory's own (SHA-512), so an enabled, present copy with the same
    // bytes at the planned path is recognised and not fetched again.
    bool inventory_hash;
};

class ProviderServices {
  public:
    virtual ~ProviderServices() = default;

    // One page of the instance's search (see search_content).
    virtual core::Result<nlohmann::json> search(core::Backend& backend, const ProviderAccess& access,
                                                const core::Instance& instance,
                                                std::optional<core::ProjectKind> kind, std::string_view query,
                                                std::string_view sort, std::uint32_t offset,
                                                bool strict) const = 0;
    // One project's details (see fetch_content_project).
    virtual core::Result<nlohmann::json> project(core::Backend& backend, const ProviderAccess& access,
                                                 std::string_view project) const = 0;
    // Whether a version list of `kind` reads the instance's content inventory.
    virtual bool versions_read_inventory(std::optional<core::ProjectKind> kind) const = 0;
    // The project's versions that fit the instance (see list_content_versions).
    virtual core::Result<std::vector<nlohmann::json>> versions(
        core::Backend& backend, const ProviderAccess& access, std::string_view project,
        std::optional<core::ProjectKind> kind, const core::Instance& instance, bool beta,
        std::span<const content::Item> installed) const = 0;
    // The source the plan walk reads for one resolution.
    virtual std::unique_ptr<PlanSource> plan_source(const ResolveScope& scope) const = 0;
    virtual FileDigest file_digest() const = 0;
};

const ProviderServices& provider_services(core::Provider provider);

// The services of a provider parsed from a name; none (a name that is neither) is "provider"
// `unknown`, the wording of the command that asked.
core::Result<const ProviderServices*> provider_services(std::optional<core::Provider> provider,
                                                        std::string_view unknown);

}  // namespace pellix::providers

/*
 * Answers the page's searches and lookups in the content catalogues. The content and catalog
 * commands wrap their work in provider_query, which hands it to run_provider_request together with
 * the optional request id and a cancel flag. The three curseforge commands call the CurseForge API
 * directly and wait for its answer. Each path gives the provider code a ProviderAccess with the
 * configured endpoints, and failures come back as error results.
 */
#include "commands/catalog_commands.h"

#include <utility>
#include <vector>

#include "commands/provider_requests.h"
#include "content/state.h"
#include "core/instance_registry.h"
#include "providers/catalog.h"
#include "providers/content_versions.h"
#include "providers/curseforge/curseforge_api.h"
#include "providers/curseforge/curseforge_files.h"
#include "providers/provider_services.h"

namespace pellix::commands {

namespace {

using core::Result;
using nlohmann::json;

// What a provider query runs with: the command's hosts and the flag that stops its requests once
// the caller has stopped waiting.
providers::ProviderAccess access_for(const CommandServices& services, const core::CancelFlag& abandoned) {
    // Serves the three direct CurseForge commands. provider_query fills its own copy instead,
    // because its work must not depend on the services reference.
    providers::ProviderAccess access;
    access.endpoints = services.options.endpoints;
    access.cancel = abandoned;
    return access;
}

// A version list as the JSON array the page reads; a failed listing is handed on.
Result<json> as_array(Result<std::vector<json>> versions) {
    if (!versions) return std::unexpected(std::move(versions).error());
    // Starts as an array so that a project without versions answers [] and not null.
    json list = json::array();
    for (json& version : *versions)
        list.push_back(std::move(version));
    return list;
}

// Runs `work(backend, access)` as a provider query under the request id, when there is one. The
// work owns a share of the backend, so it may outlive an abandoned wait.
template <class Work>
Result<json> provider_query(CommandServices& services, const std::optional<std::string>& request_id,
                            Work work) {
    // The lambda captures the backend pointer and the endpoints by value and never services, which
    // is only a reference and may be gone when abandoned work is still running. It is mutable so
    // that a work object with a non-const call operator can run too.
    return run_provider_request(
        services, request_id,
        [backend = services.backend, endpoints = services.options.endpoints, work = std::move(work)](
            const std::shared_ptr<core::OperationContext>&, const core::CancelFlag& abandoned) mutable {
            providers::ProviderAccess access;
            access.endpoints = endpoints;
            // This flag comes from run_provider_request, not from the command. Passing it on in
            // access is what lets an abandoned wait reach the requests the work is making.
            access.cancel = abandoned;
            return work(*backend, access);
        });
}

}  // namespace

Result<json> content_search(CommandServices& services, ContentSearchArgs args) {
    // Copied before args is moved into the lambda below. Passing args.request_id directly would
    // hand provider_query a reference into an object that may already have been moved from. The
    // other commands built on provider_query do the same.
    const std::optional<std::string> request_id = args.request_id;
    return provider_query(
        services, request_id,
        [args = std::move(args)](core::Backend& backend, const providers::ProviderAccess& access) {
            return providers::search_content(backend, access, args.id, args.provider, args.kind.value(),
                                             args.query, args.sort, args.offset, args.strict);
        });
}

Result<json> content_project(CommandServices& services, ContentProjectArgs args) {
    const std::optional<std::string> request_id = args.request_id;
    return provider_query(
        services, request_id,
        [args = std::move(args)](core::Backend& backend, const providers::ProviderAccess& access) {
            return providers::fetch_content_project(backend, access, args.provider, args.project);
        });
}

Result<json> content_versions(CommandServices& services, ContentVersionsArgs args) {
    const std::optional<std::string> request_id = args.request_id;
    return provider_query(
        services, request_id,
        [args = std::move(args)](core::Backend& backend,
                                 const providers::ProviderAccess& access) -> Result<json> {
            // Loaded inside the work, so a failed lookup ends the query with that error before any
            // provider is asked.
            const core::Instance instance = PELLIX_TRY(core::load_instance(backend, args.id));
            // The recorded state is read, not rescanned, for a list that looks at the installed
            // content: browsing never takes the instance's busy mark.
            content::State state;
            // Stays default-constructed when no provider is named or the provider does not look at
            // installed content for this kind. The instance folder is then not read at all, so a
            // problem with its recorded state cannot fail such a listing.
            if (args.provider &&
                providers::provider_services(*args.provider).versions_read_inventory(args.kind.value())) {
                const auto folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));
                state = PELLIX_TRY(content::read_content_state(folder));
            }
            // The installed items go along with the instance so that the listing can take both
            // into account; state outlives the call, which finishes before the lambda returns.
            return as_array(providers::list_content_versions(args.provider, args.project, args.kind.value(),
                                                             backend, access, instance, args.beta,
                                                             state.items));
        });
}

Result<json> catalog_search(CommandServices& services, CatalogSearchArgs args) {
    const std::optional<std::string> request_id = args.request_id;
    return provider_query(
        services, request_id,
        [args = std::move(args)](core::Backend& backend, const providers::ProviderAccess& access) {
            // An absent category becomes an empty string, so the search cannot tell it from one
            // sent empty.
            return providers::search_curseforge(backend, access, args.kind.value(), args.query, args.sort,
                                                args.game, args.loader, args.category.value_or(""),
                                                args.offset, args.limit);
        });
}

Result<json> catalog_versions(CommandServices& services, CatalogVersionsArgs args) {
    const std::optional<std::string> request_id = args.request_id;
    return provider_query(services, request_id,
                          [args = std::move(args)](core::Backend& backend,
                                                   const providers::ProviderAccess& access) -> Result<json> {
                              // Unlike content_versions, this loads no instance: only the kind and
                              // the project come from the caller, and the remaining arguments are
                              // fixed.
                              return as_array(providers::curseforge::list_curseforge_files(
                                  backend, access, args.kind.value(), args.project, "", "", true));
                          });
}

Result<json> catalog_filters(CommandServices& services, CatalogFiltersArgs args) {
    const std::optional<std::string> request_id = args.request_id;
    return provider_query(
        services, request_id,
        [args = std::move(args)](core::Backend& backend, const providers::ProviderAccess& access) {
            // Only the kind steers this query, so the answer depends on neither an instance nor an
            // earlier search.
            return providers::fetch_catalog_filters(backend, access, args.kind.value());
        });
}

// Runs outside provider_query and has no request id. The fresh cancel flag is not kept by anyone
// here, so a caller that stops waiting has no way to raise it. The page size is fixed at 20, so
// callers page by raising index in steps of 20: index 40 starts the third page.
Result<json> curseforge_search(CommandServices& services, CurseForgeSearchArgs args) {
    return providers::curseforge::curseforge_request(*services.backend,
                                                     access_for(services, core::CancelFlag()), "mods/search",
                                                     {{"gameId", std::string(providers::curseforge::kGameId)},
                                                      {"classId", "4471"},
                                                      {"searchFilter", std::move(args.query)},
                                                      {"index", std::to_string(args.index)},
                                                      {"pageSize", "20"}});
}

Result<json> curseforge_project(CommandServices& services, const CurseForgeProjectArgs& args) {
    // The numeric id is written out as the last path segment: id 238 asks for "mods/238". No query
    // fields are needed.
    return providers::curseforge::curseforge_request(
        *services.backend, access_for(services, core::CancelFlag()), "mods/" + std::to_string(args.id));
}

Result<json> curseforge_files(CommandServices& services, const CurseForgeProjectArgs& args) {
    // Id 238 asks for "mods/238/files". No paging fields are sent, unlike in curseforge_search, so
    // the service decides how many files one answer holds. A caller cannot ask for a further page
    // through this command.
    return providers::curseforge::curseforge_request(*services.backend,
                                                     access_for(services, core::CancelFlag()),
                                                     "mods/" + std::to_string(args.id) + "/files");
}

}  // namespace pellix::commands

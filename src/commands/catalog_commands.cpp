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

namespace pellix::commands {

namespace {

using core::Result;
using nlohmann::json;

// What a provider query runs with: the command's hosts and the flag that stops its requests once
// the caller has stopped waiting.
providers::ProviderAccess access_for(const CommandServices& services, const core::CancelFlag& abandoned) {
    providers::ProviderAccess access;
    access.endpoints = services.options.endpoints;
    access.cancel = abandoned;
    return access;
}

json as_array(std::vector<json> versions) {
    json list = json::array();
    for (json& version : versions)
        list.push_back(std::move(version));
    return list;
}

// Runs `work(backend, access)` as a provider query under the request id, when there is one. The
// work owns a share of the backend, so it may outlive an abandoned wait.
template <class Work>
Result<json> provider_query(CommandServices& services, const std::optional<std::string>& request_id,
                            Work work) {
    return run_provider_request(
        services, request_id,
        [backend = services.backend, endpoints = services.options.endpoints, work = std::move(work)](
            const std::shared_ptr<core::OperationContext>&, const core::CancelFlag& abandoned) mutable {
            providers::ProviderAccess access;
            access.endpoints = endpoints;
            access.cancel = abandoned;
            return work(*backend, access);
        });
}

}  // namespace

Result<json> content_search(CommandServices& services, ContentSearchArgs args) {
    const std::optional<std::string> request_id = args.request_id;
    return provider_query(
        services, request_id,
        [args = std::move(args)](core::Backend& backend, const providers::ProviderAccess& access) {
            return providers::search_content(backend, access, args.id, args.provider, args.kind, args.query,
                                             args.sort, args.offset, args.strict);
        });
}

Result<json> content_project(CommandServices& services, std::string project,
                             std::optional<core::Provider> provider, std::optional<std::string> request_id) {
    return provider_query(services, request_id,
                          [project = std::move(project), provider](core::Backend& backend,
                                                                   const providers::ProviderAccess& access) {
                              return providers::fetch_content_project(backend, access, provider, project);
                          });
}

Result<json> content_versions(CommandServices& services, ContentVersionsArgs args) {
    const std::optional<std::string> request_id = args.request_id;
    return provider_query(
        services, request_id,
        [args = std::move(args)](core::Backend& backend,
                                 const providers::ProviderAccess& access) -> Result<json> {
            const core::Instance instance = PELLIX_TRY(core::load_instance(backend, args.id));
            // Only a Modrinth shader list looks at the installed shader loaders. The recorded state is
            // read, not rescanned: browsing never takes the instance's busy mark.
            content::State state;
            if (args.provider == core::Provider::modrinth && args.kind == "shader") {
                const auto folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));
                state = PELLIX_TRY(content::read_content_state(folder));
            }
            auto versions = PELLIX_TRY(providers::list_content_versions(
                args.provider, args.project, args.kind, backend, access, instance, args.beta, state.items));
            return as_array(std::move(versions));
        });
}

Result<json> catalog_search(CommandServices& services, CatalogSearchArgs args) {
    const std::optional<std::string> request_id = args.request_id;
    return provider_query(
        services, request_id,
        [args = std::move(args)](core::Backend& backend, const providers::ProviderAccess& access) {
            return providers::search_curseforge(backend, access, args.kind, args.query, args.sort, args.game,
                                                args.loader, args.category.value_or(""), args.offset,
                                                args.limit);
        });
}

Result<json> catalog_versions(CommandServices& services, std::string project, std::string kind,
                              std::optional<std::string> request_id) {
    return provider_query(
        services, request_id,
        [project = std::move(project), kind = std::move(kind)](
            core::Backend& backend, const providers::ProviderAccess& access) -> Result<json> {
            auto versions = PELLIX_TRY(
                providers::curseforge::list_curseforge_files(backend, access, kind, project, "", "", true));
            return as_array(std::move(versions));
        });
}

Result<json> catalog_filters(CommandServices& services, std::string kind,
                             std::optional<std::string> request_id) {
    return provider_query(
        services, request_id,
        [kind = std::move(kind)](core::Backend& backend, const providers::ProviderAccess& access) {
            return providers::fetch_catalog_filters(backend, access, kind);
        });
}

Result<json> curseforge_search(CommandServices& services, std::string query, std::uint32_t index) {
    return providers::curseforge::curseforge_request(*services.backend,
                                                     access_for(services, core::CancelFlag()), "mods/search",
                                                     {{"gameId", std::string(providers::curseforge::kGameId)},
                                                      {"classId", "4471"},
                                                      {"searchFilter", std::move(query)},
                                                      {"index", std::to_string(index)},
                                                      {"pageSize", "20"}});
}

Result<json> curseforge_project(CommandServices& services, std::uint32_t id) {
    return providers::curseforge::curseforge_request(
        *services.backend, access_for(services, core::CancelFlag()), "mods/" + std::to_string(id));
}

Result<json> curseforge_files(CommandServices& services, std::uint32_t id) {
    return providers::curseforge::curseforge_request(
        *services.backend, access_for(services, core::CancelFlag()), "mods/" + std::to_string(id) + "/files");
}

namespace handlers {

void content_search(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply,
            commands::content_search(context.services, ContentSearchArgs{
                                                           .id = args.text("id"),
                                                           .kind = args.text("kind"),
                                                           .query = args.text("query"),
                                                           .sort = args.text("sort"),
                                                           .offset = args.integer("offset"),
                                                           .strict = args.boolean("strict"),
                                                           .provider = args.provider("provider"),
                                                           .request_id = args.optional_text("requestId"),
                                                       }));
}

void content_project(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, commands::content_project(context.services, args.text("project"),
                                             args.provider("provider"), args.optional_text("requestId")));
}

void content_versions(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply,
            commands::content_versions(context.services, ContentVersionsArgs{
                                                             .id = args.text("id"),
                                                             .project = args.text("project"),
                                                             .kind = args.text("kind"),
                                                             .beta = args.boolean("beta"),
                                                             .provider = args.provider("provider"),
                                                             .request_id = args.optional_text("requestId"),
                                                         }));
}

void catalog_search(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply,
            commands::catalog_search(context.services, CatalogSearchArgs{
                                                           .kind = args.text("kind"),
                                                           .query = args.text("query"),
                                                           .sort = args.text("sort"),
                                                           .offset = args.integer("offset"),
                                                           .limit = args.integer("limit"),
                                                           .game = args.text("game"),
                                                           .loader = args.text("loader"),
                                                           .category = args.optional_text("category"),
                                                           .request_id = args.optional_text("requestId"),
                                                       }));
}

void catalog_versions(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, commands::catalog_versions(context.services, args.text("project"), args.text("kind"),
                                              args.optional_text("requestId")));
}

void catalog_filters(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply,
            commands::catalog_filters(context.services, args.text("kind"), args.optional_text("requestId")));
}

void curseforge_search(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, commands::curseforge_search(context.services, args.text("query"), args.integer("index")));
}

void curseforge_project(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, commands::curseforge_project(context.services, args.integer("id")));
}

void curseforge_files(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, commands::curseforge_files(context.services, args.integer("id")));
}

}  // namespace handlers

}  // namespace pellix::commands

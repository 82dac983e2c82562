/*
 * Fetches one project's details from the provider asked for and returns them as one JSON object.
 * The CurseForge path needs two requests that must both succeed, the record and then its
 * description. The Modrinth path needs the project alone and treats the team request as an extra.
 * fetch_content_project picks between them through the provider's service table.
 */
#include <string>

#include "core/json_members.h"
#include "providers/catalog.h"
#include "providers/curseforge/curseforge_api.h"
#include "providers/curseforge/curseforge_files.h"
#include "providers/curseforge/curseforge_json.h"
#include "providers/curseforge/curseforge_project.h"
#include "providers/modrinth/modrinth_api.h"
#include "providers/provider_services.h"

namespace pellix::providers {

using core::Result;
using nlohmann::json;

Result<json> fetch_curseforge_project(core::Backend& backend, const ProviderAccess& access,
                                      std::string_view project) {
    // Parsing first means the request path is built from a number's decimal digits and not from
    // the caller's text.
    const std::uint32_t id = PELLIX_TRY(curseforge::parse_curseforge_id(project));
    const std::string path = "mods/" + std::to_string(id);
    const json answer = PELLIX_TRY(curseforge::curseforge_request(backend, access, path));
    // Converting before the second request means a record that cannot be converted ends the call
    // without asking for its description.
    json converted = PELLIX_TRY(curseforge::curseforge_mod_to_project(curseforge::member(answer, "data")));
    const json description =
        PELLIX_TRY(curseforge::curseforge_request(backend, access, path + "/description"));
    // The HTML goes to the interface as text, which sanitises it before showing it.
    converted["body"] = curseforge::member(description, "data");
    converted["body_format"] = "html";
    return converted;
}

Result<json> fetch_modrinth_project_details(core::Backend& backend, const ProviderAccess& access,
                                            std::string_view project) {
    json fetched = PELLIX_TRY(modrinth::fetch_modrinth_project(backend, access, project));
    const std::string* team = core::json_text_member(fetched, "team");
    // Without a team id there is nobody to ask for, and the project goes back without
    // pellix_authors.
    if (team == nullptr) return fetched;
    const auto members = modrinth::modrinth_get(
        backend, access, modrinth::modrinth_api_url(*access.endpoints, {"team", *team, "members"}));
    // The authors are a courtesy: a team that cannot be read leaves them out.
    if (!members) return fetched;
    json authors = json::array();
    if (members->is_array())
        for (const json& entry : *members)
            if (const std::string* name =
                    core::json_text_member(curseforge::member(entry, "user"), "username"))
                authors.push_back(*name);
    // An empty list means the team was read but gave no user names; a missing member means it was
    // not read.
    fetched["pellix_authors"] = std::move(authors);
    return fetched;
}

Result<json> fetch_content_project(core::Backend& backend, const ProviderAccess& access,
                                   std::optional<core::Provider> provider, std::string_view project) {
    // No provider falls back to Modrinth here, whereas search_content refuses it.
    return provider_services(provider.value_or(core::Provider::modrinth)).project(backend, access, project);
}

}  // namespace pellix::providers

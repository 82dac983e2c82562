/*
 * Builds the two CurseForge filter lists from two requests, one after the other. The class id
 * derived from the kind is used twice: to narrow the category request, and again to check each
 * entry that comes back. The two helpers turn raw answers into lists and report no errors of their
 * own, so a failure comes from the class lookup or a request, while an odd entry just shortens a
 * list.
 */
#include <string>

#include "core/json_members.h"
#include "providers/catalog.h"
#include "providers/curseforge/curseforge_api.h"
#include "providers/curseforge/curseforge_json.h"
#include "providers/curseforge/curseforge_project.h"

namespace pellix::providers {

namespace {

using nlohmann::json;

json categories_of(const json& answer, std::uint32_t class_id) {
    json categories = json::array();
    const json& data = curseforge::member(answer, "data");
    // An answer without a data array gives an empty list here, not an error.
    if (!data.is_array()) return categories;
    for (const json& entry : data) {
        if (!entry.is_object() || !curseforge::is_integer(curseforge::member(entry, "gameId"), 432)) continue;
        if (!curseforge::is_integer(curseforge::member(entry, "classId"), class_id)) continue;
        const json& is_class = curseforge::member(entry, "isClass");
        // Only a boolean true drops the entry; a missing or non-boolean isClass keeps it.
        if (is_class.is_boolean() && is_class.get<bool>()) continue;
        const auto id = curseforge::non_negative_integer(curseforge::member(entry, "id"));
        const std::string* name = core::json_text_member(entry, "name");
        if (!id || name == nullptr) continue;
        // An id of 423 leaves as the text "423", the form search_curseforge takes as its category.
        categories.push_back({{"id", std::to_string(*id)}, {"name", *name}});
    }
    return categories;
}

json versions_of(const json& answer) {
    json versions = json::array();
    const json& data = curseforge::member(answer, "data");
    if (!data.is_array()) return versions;
    for (const json& entry : data) {
        const json& approved = curseforge::member(entry, "approved");
        // Only an explicit false hides a version; one with no approved flag is listed.
        if (approved.is_boolean() && !approved.get<bool>()) continue;
        if (const std::string* version = core::json_text_member(entry, "versionString"))
            versions.push_back(*version);
    }
    return versions;
}

}  // namespace

core::Result<json> fetch_catalog_filters(core::Backend& backend, const ProviderAccess& access,
                                         std::optional<core::ProjectKind> kind) {
    const std::uint32_t class_id = PELLIX_TRY(curseforge::curseforge_class_id(kind));
    const json categories = PELLIX_TRY(curseforge::curseforge_request(
        backend, access, "categories",
        {{"gameId", std::string(curseforge::kGameId)}, {"classId", std::to_string(class_id)}}));
    // The order is the server's: versions_of keeps the sequence it receives.
    const json versions = PELLIX_TRY(
        curseforge::curseforge_request(backend, access, "minecraft/version", {{"sortDescending", "true"}}));
    return json{{"categories", categories_of(categories, class_id)}, {"versions", versions_of(versions)}};
}

}  // namespace pellix::providers

/*
 * Runs one page of content search against either provider. search_content loads the instance,
 * picks the provider's service entry and passes the arguments on. Both searches check the sort
 * name against the same table, but Modrinth is sent the name while CurseForge is sent the number
 * text beside it. The Modrinth path builds a URL with a facet filter and returns the answer
 * untouched; the CurseForge path builds query pairs, converts each record and reports totals cut
 * to the search window. Arguments are checked before the search request goes out.
 */
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "content/state.h"
#include "core/instance_registry.h"
#include "providers/catalog.h"
#include "providers/curseforge/curseforge_api.h"
#include "providers/curseforge/curseforge_files.h"
#include "providers/curseforge/curseforge_json.h"
#include "providers/curseforge/curseforge_project.h"
#include "providers/modrinth/modrinth_api.h"
#include "providers/provider_services.h"

namespace pellix::providers {

namespace {

using core::BackendError;
using core::Result;
using nlohmann::json;

struct SortOrder {
    std::string_view name;
    std::string_view sort_field;  // CurseForge; Modrinth takes the name itself
};

// This table is the whole set of accepted sort names for both providers, so a new entry must be a
// name Modrinth understands as its index value too.
constexpr std::array<SortOrder, 4> kSorts{{
    {"relevance", "1"},
    {"downloads", "6"},
    {"updated", "3"},
    {"newest", "11"},
}};

// The returned view points into the constant table and stays valid after the call. The match is
// exact and case-sensitive.
Result<std::string_view> sort_field(std::string_view sort) {
    for (const SortOrder& order : kSorts)
        if (order.name == sort) return order.sort_field;
    return std::unexpected(BackendError(core::codes::kContentSearch, "Invalid sorting"));
}

}  // namespace

Result<json> search_content(core::Backend& backend, const ProviderAccess& access, std::string_view id,
                            std::optional<core::Provider> provider, std::optional<core::ProjectKind> kind,
                            std::string_view query, std::string_view sort, std::uint32_t offset,
                            bool strict) {
    const core::Instance instance = PELLIX_TRY(core::load_instance(backend, id));
    const ProviderServices* services = PELLIX_TRY(provider_services(provider, "Unknown provider"));
    return services->search(backend, access, instance, kind, query, sort, offset, strict);
}

Result<json> search_modrinth(core::Backend& backend, const ProviderAccess& access,
                             const core::Instance& instance, std::optional<core::ProjectKind> kind,
                             std::string_view query, std::string_view sort, std::uint32_t offset,
                             bool strict) {
    // Only kinds with a content folder are searched; a data pack needs no world for that.
    const std::optional<core::ContentKind> content = core::content_kind(kind);
    // The dereference of content further down relies on this call having refused a kind that has
    // no content folder.
    if (content != core::ContentKind::datapack)
        (void)PELLIX_TRY(content::content_folder_for_kind(content, std::nullopt));
    (void)PELLIX_TRY(sort_field(sort));

    const bool datapack = content == core::ContentKind::datapack;
    json facets = json::array();
    // Each push adds an inner array of one element. Modrinth joins the outer entries with AND, so
    // a strict data pack search on 1.20.1 sends
    // [["project_type:mod"],["categories:datapack"],["versions:1.20.1"]]. Data packs are asked for
    // as project type mod and told apart by the category.
    facets.push_back({"project_type:" + std::string(datapack ? "mod" : core::content_kind_name(*content))});
    if (datapack) facets.push_back({"categories:datapack"});
    if (strict) facets.push_back({"versions:" + instance.minecraft});
    // The loader matters for mods alone; a data pack gets no loader facet even though its project
    // type reads mod.
    if (strict && content == core::ContentKind::mod) facets.push_back({"categories:" + instance.loader});

    std::string text = modrinth::modrinth_api_url(*access.endpoints, {"search"}).text();
    text += "?query=" + modrinth::form_urlencode(query);
    text += "&index=" + modrinth::form_urlencode(sort);
    text += "&offset=" + std::to_string(offset);
    text += "&limit=" + std::to_string(kContentSearchPage);
    // With the replace handler, invalid UTF-8 in the instance's version or loader text is
    // substituted; the default handler would throw.
    text +=
        "&facets=" + modrinth::form_urlencode(facets.dump(-1, ' ', false, json::error_handler_t::replace));
    const auto url = net::Url::parse(text);
    // The appended values are form-encoded or decimal, so a parse failure here is treated as a
    // broken program and not as bad input.
    PELLIX_CHECK(url.has_value());
    return modrinth::modrinth_get(backend, access, *url);
}

Result<json> search_curseforge(core::Backend& backend, const ProviderAccess& access,
                               std::optional<core::ProjectKind> kind, std::string_view query,
                               std::string_view sort, std::string_view game, std::string_view loader,
                               std::string_view category, std::uint32_t offset, std::uint32_t limit) {
    // This must come before the page size is worked out, because the unsigned subtraction there
    // would wrap for an offset past the window.
    if (offset >= kCurseForgeSearchWindow)
        return std::unexpected(
            BackendError(core::codes::kContentSearch, "CurseForge search is limited to 10000 results"));
    // The page is the smaller of the clamped limit and what is left of the window. Offset 9,980
    // with limit 50 asks for 20, offset 9,999 asks for 1, and limit 0 counts as 1.
    const std::uint32_t page = std::min(
        {std::clamp<std::uint32_t>(limit, 1, kCurseForgeSearchPage), kCurseForgeSearchWindow - offset});
    const std::string_view field = PELLIX_TRY(sort_field(sort));
    const std::uint32_t class_id = PELLIX_TRY(curseforge::curseforge_class_id(kind));

    curseforge::QueryPairs pairs{
        {"gameId", std::string(curseforge::kGameId)},
        {"classId", std::to_string(class_id)},
        {"searchFilter", std::string(query)},
        {"sortField", std::string(field)},
        {"sortOrder", "desc"},
        {"index", std::to_string(offset)},
        {"pageSize", std::to_string(page)},
    };
    if (!game.empty()) pairs.emplace_back("gameVersion", game);
    // A loader name that mod_loader_type maps to nothing is dropped without an error, which widens
    // the search to all loaders.
    if ((kind == core::ProjectKind::mod || kind == core::ProjectKind::modpack) &&
        !curseforge::mod_loader_type(loader).empty())
        pairs.emplace_back("modLoaderType", curseforge::mod_loader_type(loader));
    // Parsing serves as a check only; the category is then sent as the caller wrote it.
    if (!category.empty()) {
        (void)PELLIX_TRY(curseforge::parse_curseforge_id(category));
        pairs.emplace_back("categoryId", category);
    }

    const json answer = PELLIX_TRY(curseforge::curseforge_request(backend, access, "mods/search", pairs));
    const json& data = curseforge::member(answer, "data");
    // A missing result list is an error here, so that a malformed answer is not shown as a search
    // without hits.
    if (!data.is_array())
        return std::unexpected(BackendError(core::codes::kMetadata, "CurseForge search response missing"));

    json hits = json::array();
    for (const json& record : data) {
        // One record that cannot be converted fails the whole page.
        json hit = PELLIX_TRY(curseforge::curseforge_mod_to_project(record));
        json urls = json::array();
        for (const json& shot : hit["gallery"])
            if (shot["url"].is_string()) urls.push_back(shot["url"]);
        // The swap waits until the loop is done, since the loop walks this same member.
        hit["gallery"] = std::move(urls);
        hits.push_back(std::move(hit));
    }
    // A missing or unusable count becomes 0, and a count of 25,000 is reported as 10,000, so
    // paging by the total stays inside the window.
    const auto total = curseforge::non_negative_integer(
        curseforge::member(curseforge::member(answer, "pagination"), "totalCount"));
    return json{
        {"hits", std::move(hits)},
        {"total_hits", std::min<std::uint64_t>(total.value_or(0), kCurseForgeSearchWindow)},
        {"offset", offset},
        {"limit", limit},
    };
}

}  // namespace pellix::providers

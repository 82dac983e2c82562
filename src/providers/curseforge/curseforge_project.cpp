/*
 * Maps a CurseForge mod record to the common project object and translates between class numbers
 * and content kinds. The class is settled first, because a record without a known one is refused
 * before anything else is read. Loaders and game versions are then gathered from the record's file
 * lists, sorted and stripped of duplicates, and the remaining fields are copied, with null
 * standing in for missing ones. Nothing is requested, so the result is only as complete as the
 * record passed in.
 */
#include "providers/curseforge/curseforge_project.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "providers/curseforge/curseforge_files.h"
#include "providers/curseforge/curseforge_json.h"

namespace pellix::providers::curseforge {

namespace {

using core::json_text_member;
using nlohmann::json;

// Searched in both directions, by number and by kind, so a number or kind entered twice would
// resolve to its first row.
constexpr std::array<std::pair<std::uint32_t, core::ProjectKind>, 5> kClasses{{
    {6, core::ProjectKind::mod},
    {12, core::ProjectKind::resourcepack},
    {4471, core::ProjectKind::modpack},
    {6552, core::ProjectKind::shader},
    {6945, core::ProjectKind::datapack},
}};

// Sorting has to come first, since unique removes only neighbouring duplicates. The order is plain
// text order, which puts "1.10" before "1.9".
void sort_unique(std::vector<std::string>& texts) {
    std::ranges::sort(texts);
    const auto [first, last] = std::ranges::unique(texts);
    texts.erase(first, last);
}

// The string `name` of each object element of the record's list `key`, in order.
std::vector<std::string> names_of(const json& record, std::string_view key) {
    std::vector<std::string> names;
    if (const json& list = member(record, key); list.is_array())
        for (const json& element : list)
            if (const std::string* name = json_text_member(element, "name")) names.push_back(*name);
    return names;
}

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (std::size_t at = 0; at < texts.size(); ++at) {
        if (at > 0) out += separator;
        out += texts[at];
    }
    return out;
}

// A record without a links object gives null here, because the inner lookup already returns null
// and the outer one accepts it.
const json& link(const json& record, std::string_view key) {
    return member(member(record, "links"), key);
}

}  // namespace

std::optional<core::ProjectKind> curseforge_class_kind(const json& class_id) {
    const auto number = non_negative_integer(class_id);
    if (!number) return std::nullopt;
    for (const auto& [id, kind] : kClasses)
        if (id == *number) return kind;
    return std::nullopt;
}

core::Result<std::uint32_t> curseforge_class_id(std::optional<core::ProjectKind> kind) {
    // An empty kind equals no row's kind, so it falls through to the error like an unlisted one.
    for (const auto& [id, class_kind] : kClasses)
        if (class_kind == kind) return id;
    return std::unexpected(core::BackendError(core::codes::kProviderUnsupported,
                                              "CurseForge does not expose this content type in Pellix"));
}

core::Result<json> curseforge_mod_to_project(const json& record) {
    // Looking up classId before the object test is harmless: on a non-object it gives null, which
    // has no kind.
    const auto kind = curseforge_class_kind(member(record, "classId"));
    if (!record.is_object() || !kind)
        return std::unexpected(
            core::BackendError(core::codes::kContentType, "Unsupported CurseForge project class"));

    std::vector<std::string> loaders;
    std::vector<std::string> game_versions;
    if (const json& files = member(record, "latestFiles"); files.is_array()) {
        for (const json& file : files) {
            for (std::string& loader : split_curseforge_game_versions(file))
                loaders.push_back(std::move(loader));
            // gameVersions mixes versions with labels, and a leading digit tells them apart:
            // "1.20.1" and "23w13a" stay, "Fabric" and "Client" go.
            for (std::string& text : curseforge_game_versions(file))
                if (!text.empty() && text.front() >= '0' && text.front() <= '9')
                    game_versions.push_back(std::move(text));
        }
    }
    // These entries can add game versions that the latest files do not list. They are taken
    // without the digit test, and repeats disappear in the sort below.
    if (const json& indexes = member(record, "latestFilesIndexes"); indexes.is_array())
        for (const json& entry : indexes)
            if (const std::string* version = json_text_member(entry, "gameVersion"))
                game_versions.push_back(*version);
    sort_unique(loaders);
    sort_unique(game_versions);

    // Copied, not moved, because loaders is still needed for its own field. Categories therefore
    // start with the loader names, and a category of the same name is not merged with them.
    std::vector<std::string> categories = loaders;
    for (std::string& name : names_of(record, "categories"))
        categories.push_back(std::move(name));
    const std::vector<std::string> authors = names_of(record, "authors");

    json gallery = json::array();
    if (const json& screenshots = member(record, "screenshots"); screenshots.is_array())
        for (const json& shot : screenshots)
            gallery.push_back({{"url", member(shot, "url")}, {"title", member(shot, "title")}});

    // Only an explicit false in either field forbids downloads; a missing, null or non-boolean
    // value leaves them allowed. The plan source applies the same test before choosing a file, so
    // both should change together.
    const json& distribution = member(record, "allowModDistribution");
    const json& available = member(record, "isAvailable");
    const bool download_allowed = !(distribution.is_boolean() && !distribution.get<bool>()) &&
                                  !(available.is_boolean() && !available.get<bool>());
    const std::string id = decimal_id(record, "id");

    return json{
        {"download_allowed", download_allowed},
        {"provider", "curseforge"},
        {"id", id},
        {"project_id", id},
        {"slug", member(record, "slug")},
        {"title", member(record, "name")},
        {"description", member(record, "summary")},
        {"icon_url", member(member(record, "logo"), "url")},
        {"downloads", member(record, "downloadCount")},
        {"author", join(authors, ", ")},
        {"pellix_authors", authors},
        {"project_type", core::project_kind_name(*kind)},
        {"categories", std::move(categories)},
        {"loaders", loaders},
        {"game_versions", game_versions},
        {"versions", game_versions},
        {"gallery", std::move(gallery)},
        {"updated", member(record, "dateModified")},
        {"published", member(record, "dateCreated")},
        {"date_modified", member(record, "dateModified")},
        {"source_url", link(record, "sourceUrl")},
        {"issues_url", link(record, "issuesUrl")},
        {"website_url", link(record, "websiteUrl")},
        {"followers", 0},
    };
}

}  // namespace pellix::providers::curseforge

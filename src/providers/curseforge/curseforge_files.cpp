/*
 * Reads a project's files page by page and turns CurseForge file records into the common version
 * object. Listing checks the project id before the first request, drops non-releases unless betas
 * are wanted, converts the remaining records and then tests the converted version against the game
 * and loader. Sorting happens once, after the last page, and a failure on a later page discards
 * what was gathered so far. Conversion makes no requests and fills gaps with null, "0" or a
 * fallback name, so a sparse record still yields a complete object.
 */
#include "providers/curseforge/curseforge_files.h"

#include <algorithm>
#include <limits>

#include "core/ascii.h"
#include "providers/curseforge/curseforge_api.h"
#include "providers/curseforge/curseforge_json.h"
#include "providers/provider_versions.h"

namespace pellix::providers::curseforge {

namespace {

using core::BackendError;
using core::Result;
using nlohmann::json;

constexpr std::string_view kPageSize = "50";

// Codes other than 1 and 2, and a missing or non-integer one, count as alpha, so an unreadable
// type is not mistaken for a release.
std::string_view release_type_name(const json& file) {
    const json& type = member(file, "releaseType");
    if (is_integer(type, 1)) return "release";
    if (is_integer(type, 2)) return "beta";
    return "alpha";
}

// Takes the relationType value itself, not the dependency record; 1, 4, null or a text all end as
// "embedded".
std::string_view dependency_type_name(const json& relation) {
    if (is_integer(relation, 2)) return "optional";
    if (is_integer(relation, 3)) return "required";
    if (is_integer(relation, 5)) return "incompatible";
    return "embedded";
}

// The first SHA-1 (algo 1) of the record's hashes; null when that entry's value is no text or there
// is none. Later entries are not searched.
json first_sha1(const json& file) {
    const json& hashes = member(file, "hashes");
    if (!hashes.is_array()) return nullptr;
    for (const json& entry : hashes) {
        if (!is_integer(member(entry, "algo"), 1)) continue;
        const json& value = member(entry, "value");
        return value.is_string() ? value : json(nullptr);
    }
    return nullptr;
}

// The comparison is exact and case-sensitive. Loaders in a converted version are lower-case, so a
// wanted "Fabric" would match nothing.
bool holds(const json& version, std::string_view key, std::string_view wanted) {
    const json& list = member(version, key);
    return list.is_array() && std::ranges::any_of(list, [&](const json& element) {
               return element.is_string() && element.get_ref<const std::string&>() == wanted;
           });
}

}  // namespace

Result<std::uint32_t> parse_curseforge_id(std::string_view text) {
    const BackendError invalid(core::codes::kProviderProject, "Invalid CurseForge ID");
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::unexpected(invalid);
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::unexpected(invalid);
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so value is below 2^32 before the next multiplication and the
        // 64-bit arithmetic cannot wrap. "4294967296" is refused at its last digit.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(invalid);
    }
    return static_cast<std::uint32_t>(value);
}

std::vector<std::string> curseforge_game_versions(const json& file) {
    std::vector<std::string> texts;
    const json& list = member(file, "gameVersions");
    if (!list.is_array()) return texts;
    for (const json& element : list)
        if (element.is_string()) texts.push_back(element.get<std::string>());
    return texts;
}

std::vector<std::string> split_curseforge_game_versions(const json& file) {
    // Full Unicode lower-casing gives the same verdict as ASCII folding here: no non-ASCII character
    // lower-cases to a letter of these names.
    std::vector<std::string> loaders;
    for (const std::string& text : curseforge_game_versions(file)) {
        std::string lowered = core::ascii_lower(text);
        if (lowered == "neo forge") lowered = "neoforge";
        if (lowered == "forge" || lowered == "fabric" || lowered == "quilt" || lowered == "neoforge")
            loaders.push_back(std::move(lowered));
    }
    return loaders;
}

json curseforge_file_to_version(const json& file, std::optional<core::ProjectKind> kind) {
    // A string vector becomes a JSON array even when it is empty, so the append below also works
    // for a file that names no loader.
    json loaders = split_curseforge_game_versions(file);
    if (kind == core::ProjectKind::datapack) loaders.push_back("datapack");

    json dependencies = json::array();
    if (const json& records = member(file, "dependencies"); records.is_array())
        for (const json& record : records)
            dependencies.push_back({
                {"project_id", decimal_id(record, "modId")},
                {"version_id", nullptr},
                {"dependency_type", dependency_type_name(member(record, "relationType"))},
            });

    const json entry{
        {"filename", member(file, "fileName")},
        {"url", member(file, "downloadUrl")},
        {"size", member(file, "fileLength")},
        {"hashes", {{"sha1", first_sha1(file)}}},
        {"primary", true},
    };
    return json{
        {"provider", "curseforge"},
        {"id", decimal_id(file, "id")},
        {"project_id", decimal_id(file, "modId")},
        {"name", member(file, "displayName")},
        {"version_number", member(file, "displayName")},
        {"version_type", release_type_name(file)},
        {"game_versions", curseforge_game_versions(file)},
        {"loaders", std::move(loaders)},
        {"date_published", member(file, "fileDate")},
        {"dependencies", std::move(dependencies)},
        {"files", json::array({entry})},
        {"changelog", nullptr},
    };
}

Result<std::vector<json>> list_curseforge_files(core::Backend& backend, const ProviderAccess& access,
                                                std::optional<core::ProjectKind> kind,
                                                std::string_view project, std::string_view game,
                                                std::string_view loader, bool beta) {
    const std::uint32_t id = PELLIX_TRY(parse_curseforge_id(project));
    const std::string path = "mods/" + std::to_string(id) + "/files";
    const bool mods = kind == core::ProjectKind::mod || kind == core::ProjectKind::modpack;
    // A loader name without a number, such as "rift", sends no modLoaderType, yet it is still
    // compared locally below. No converted mod lists such a name, so the result is then empty.
    const bool by_loader = mods && !loader.empty();
    const std::string_view loader_number = mods ? mod_loader_type(loader) : "";

    std::vector<json> versions;
    std::uint64_t index = 0;
    while (true) {
        QueryPairs query{{"index", std::to_string(index)}, {"pageSize", std::string(kPageSize)}};
        if (!game.empty()) query.emplace_back("gameVersion", game);
        if (!loader_number.empty()) query.emplace_back("modLoaderType", loader_number);
        const json answer = PELLIX_TRY(curseforge_request(backend, access, path, query));

        const json& data = member(answer, "data");
        if (!data.is_array())
            return std::unexpected(BackendError(core::codes::kMetadata, "CurseForge versions missing"));
        for (const json& file : data) {
            // Tested on the raw record, which saves converting files that would be dropped anyway.
            if (!beta && !is_integer(member(file, "releaseType"), 1)) continue;
            json version = curseforge_file_to_version(file, kind);
            if (!game.empty() && !holds(version, "game_versions", game)) continue;
            if (by_loader && !holds(version, "loaders", loader)) continue;
            versions.push_back(std::move(version));
        }

        // Advances by the records received, filtered ones included, and not by the page size, so a
        // short page skips nothing. With a totalCount of 120 and full pages, index goes 50, 100,
        // 120 and the third page is the last.
        index += data.size();
        const auto total = non_negative_integer(member(member(answer, "pagination"), "totalCount"));
        // An empty page has to end the loop because index would stop growing. Without a readable
        // totalCount the listing ends after the current page.
        if (data.empty() || !total || index >= *total) break;
        // Tested after the total, so with full pages a project of exactly 10,000 files succeeds,
        // while one of 10,001 fails when index reaches 10,000.
        if (index >= kFileListingLimit)
            return std::unexpected(BackendError(core::codes::kMetadata, "Too many CurseForge file versions"));
    }
    // Stability keeps versions that compare equal in the order the API sent them.
    std::ranges::stable_sort(versions, [](const json& a, const json& b) {
        return compare_versions_release_first(a, b) == std::weak_ordering::less;
    });
    return versions;
}

std::string_view mod_loader_type(std::string_view loader) {
    if (loader == "forge") return "1";
    if (loader == "fabric") return "4";
    if (loader == "quilt") return "5";
    if (loader == "neoforge") return "6";
    return {};
}

}  // namespace pellix::providers::curseforge

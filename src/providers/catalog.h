#pragma once

// The catalogue as the interface browses it, for both providers: one page of search hits
// (ContentSearchPage: hits, total_hits, offset, limit), one project's details (ProviderProject), and
// the CurseForge filter lists (CatalogFilters: categories, versions). Descriptions (HTML from
// CurseForge, Markdown from Modrinth) are handed on as data; nothing here renders them.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/content_kind.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/provider.h"
#include "providers/provider_access.h"

namespace pellix::providers {

// CurseForge searches never reach past the 10,000th result; a page holds at most 50 projects.
inline constexpr std::uint32_t kCurseForgeSearchWindow = 10'000;
inline constexpr std::uint32_t kCurseForgeSearchPage = 50;
// An instance's content search asks for 20 projects a page.
inline constexpr std::uint32_t kContentSearchPage = 20;

// One page of `kind` content for the instance `id`, from Modrinth or CurseForge; with `strict`, only
// content declaring the instance's game version (and, for mods, its loader). The instance is loaded
// first; no provider (a name that is neither) is "provider" "Unknown provider"; a sort
// other than relevance, downloads, updated or newest is "content_search" "Invalid sorting". A
// Modrinth answer is handed on as it came.
core::Result<nlohmann::json> search_content(core::Backend& backend, const ProviderAccess& access,
                                            std::string_view id, std::optional<core::Provider> provider,
                                            std::optional<core::ProjectKind> kind, std::string_view query,
                                            std::string_view sort, std::uint32_t offset, bool strict);

// One page of the instance's Modrinth search, as search_content asks it; the answer as it came.
core::Result<nlohmann::json> search_modrinth(core::Backend& backend, const ProviderAccess& access,
                                             const core::Instance& instance,
                                             std::optional<core::ProjectKind> kind, std::string_view query,
                                             std::string_view sort, std::uint32_t offset, bool strict);

// One page of the CurseForge catalogue. `game`, `loader` and `category` empty mean no filter; the
// loader filters only mods and modpacks; the category must be a CurseForge id. The page size is the
// limit within 1..50 and never reaches past the 10,000th result; an offset above 9,999 is
// "content_search" "CurseForge search is limited to 10000 results". Hits are ProviderProjects with
// their gallery reduced to its URLs; `offset` and `limit` echo the arguments.
core::Result<nlohmann::json> search_curseforge(core::Backend& backend, const ProviderAccess& access,
                                               std::optional<core::ProjectKind> kind, std::string_view query,
                                               std::string_view sort, std::string_view game,
                                               std::string_view loader, std::string_view category,
                                               std::uint32_t offset, std::uint32_t limit);

// One project: from CurseForge (the mod record converted, with its HTML description as `body` and
// `body_format` "html"), from Modrinth for Modrinth or none, a name that is neither (the project as it
// came, with its team's user names as `pellix_authors` when the team can be read).
core::Result<nlohmann::json> fetch_content_project(core::Backend& backend, const ProviderAccess& access,
                                                   std::optional<core::Provider> provider,
                                                   std::string_view project);

// The two halves of fetch_content_project.
core::Result<nlohmann::json> fetch_curseforge_project(core::Backend& backend, const ProviderAccess& access,
                                                      std::string_view project);
core::Result<nlohmann::json> fetch_modrinth_project_details(core::Backend& backend,
                                                            const ProviderAccess& access,
                                                            std::string_view project);

// The CurseForge categories of `kind` ({id as decimal text, name}) and the game versions CurseForge
// knows, newest first. Malformed entries are skipped; either request failing fails the whole call.
core::Result<nlohmann::json> fetch_catalog_filters(core::Backend& backend, const ProviderAccess& access,
                                                   std::optional<core::ProjectKind> kind);

}  // namespace pellix::providers

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "commands/command_services.h"
#include "core/content_kind.h"
#include "core/error.h"
#include "core/provider.h"

// The provider browse and catalogue commands: searches, project details, version lists and filter
// lists for the content manager and the Discover view, and the three raw CurseForge queries. None
// marks an instance busy, starts a task, emits an event or writes a file. Those with a request id
// can be cancelled through it.
namespace pellix::commands {

struct ContentSearchArgs {
    std::string id;
    core::Named<core::ProjectKind> kind;
    std::string query;
    std::string sort;
    std::uint32_t offset = 0;
    bool strict = false;
    std::optional<core::Provider> provider = core::Provider::modrinth;  // none: a name that is neither
    std::optional<std::string> request_id;
};
template <>
struct ArgFields<ContentSearchArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &ContentSearchArgs::id),
        arg("kind", &ContentSearchArgs::kind),
        arg("query", &ContentSearchArgs::query),
        arg("sort", &ContentSearchArgs::sort),
        arg("offset", &ContentSearchArgs::offset),
        arg("strict", &ContentSearchArgs::strict),
        arg("provider", &ContentSearchArgs::provider),
        arg("requestId", &ContentSearchArgs::request_id),
    };
};

struct ContentVersionsArgs {
    std::string id;
    std::string project;
    core::Named<core::ProjectKind> kind;
    bool beta = false;
    std::optional<core::Provider> provider = core::Provider::modrinth;  // none: a name that is neither
    std::optional<std::string> request_id;
};
template <>
struct ArgFields<ContentVersionsArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &ContentVersionsArgs::id),
        arg("project", &ContentVersionsArgs::project),
        arg("kind", &ContentVersionsArgs::kind),
        arg("beta", &ContentVersionsArgs::beta),
        arg("provider", &ContentVersionsArgs::provider),
        arg("requestId", &ContentVersionsArgs::request_id),
    };
};

struct CatalogSearchArgs {
    core::Named<core::ProjectKind> kind;
    std::string query;
    std::string sort;
    std::uint32_t offset = 0;
    std::uint32_t limit = 0;
    std::string game;
    std::string loader;
    std::optional<std::string> category;
    std::optional<std::string> request_id;
};
template <>
struct ArgFields<CatalogSearchArgs> {
    static constexpr auto fields = std::tuple{
        arg("kind", &CatalogSearchArgs::kind),
        arg("query", &CatalogSearchArgs::query),
        arg("sort", &CatalogSearchArgs::sort),
        arg("offset", &CatalogSearchArgs::offset),
        arg("limit", &CatalogSearchArgs::limit),
        arg("game", &CatalogSearchArgs::game),
        arg("loader", &CatalogSearchArgs::loader),
        arg("category", &CatalogSearchArgs::category),
        arg("requestId", &CatalogSearchArgs::request_id),
    };
};

struct ContentProjectArgs {
    std::string project;
    std::optional<core::Provider> provider = core::Provider::modrinth;  // none: a name that is neither
    std::optional<std::string> request_id;
};
template <>
struct ArgFields<ContentProjectArgs> {
    static constexpr auto fields = std::tuple{
        arg("project", &ContentProjectArgs::project),
        arg("provider", &ContentProjectArgs::provider),
        arg("requestId", &ContentProjectArgs::request_id),
    };
};

struct CatalogVersionsArgs {
    std::string project;
    core::Named<core::ProjectKind> kind;
    std::optional<std::string> request_id;
};
template <>
struct ArgFields<CatalogVersionsArgs> {
    static constexpr auto fields = std::tuple{
        arg("project", &CatalogVersionsArgs::project),
        arg("kind", &CatalogVersionsArgs::kind),
        arg("requestId", &CatalogVersionsArgs::request_id),
    };
};

struct CatalogFiltersArgs {
    core::Named<core::ProjectKind> kind;
    std::optional<std::string> request_id;
};
template <>
struct ArgFields<CatalogFiltersArgs> {
    static constexpr auto fields = std::tuple{
        arg("kind", &CatalogFiltersArgs::kind),
        arg("requestId", &CatalogFiltersArgs::request_id),
    };
};

struct CurseForgeSearchArgs {
    std::string query;
    std::uint32_t index = 0;
};
template <>
struct ArgFields<CurseForgeSearchArgs> {
    static constexpr auto fields = std::tuple{
        arg("query", &CurseForgeSearchArgs::query),
        arg("index", &CurseForgeSearchArgs::index),
    };
};

// A CurseForge project by its number.
struct CurseForgeProjectArgs {
    std::uint32_t id = 0;
};
template <>
struct ArgFields<CurseForgeProjectArgs> {
    static constexpr auto fields = std::tuple{arg("id", &CurseForgeProjectArgs::id)};
};

// One page of an instance's content search (20 hits) from the provider; none is "Unknown provider".
core::Result<nlohmann::json> content_search(CommandServices& services, ContentSearchArgs args);
// One project's details; CurseForge asks CurseForge, Modrinth or none (a name that is neither)
// Modrinth.
core::Result<nlohmann::json> content_project(CommandServices& services, ContentProjectArgs args);
// The versions of a project that fit the instance, best first.
core::Result<nlohmann::json> content_versions(CommandServices& services, ContentVersionsArgs args);

// One page of the CurseForge catalogue.
core::Result<nlohmann::json> catalog_search(CommandServices& services, CatalogSearchArgs args);
// Every file of a CurseForge project as versions, releases first and newest first.
core::Result<nlohmann::json> catalog_versions(CommandServices& services, CatalogVersionsArgs args);
// The CurseForge categories of a kind and the game versions CurseForge knows.
core::Result<nlohmann::json> catalog_filters(CommandServices& services, CatalogFiltersArgs args);

// The CurseForge answers as they came: a page of 20 modpacks from `index`, one project, the first
// page of a project's files.
core::Result<nlohmann::json> curseforge_search(CommandServices& services, CurseForgeSearchArgs args);
core::Result<nlohmann::json> curseforge_project(CommandServices& services, const CurseForgeProjectArgs& args);
core::Result<nlohmann::json> curseforge_files(CommandServices& services, const CurseForgeProjectArgs& args);

}  // namespace pellix::commands

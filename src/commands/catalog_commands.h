#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command_handler.h"
#include "commands/command_services.h"
#include "core/error.h"
#include "core/provider.h"

// The provider browse and catalogue commands: searches, project details, version lists and filter
// lists for the content manager and the Discover view, and the three raw CurseForge queries. None
// marks an instance busy, starts a task, emits an event or writes a file. Those with a request id
// can be cancelled through it.
namespace pellix::commands {

struct ContentSearchArgs {
    std::string id;
    std::string kind;
    std::string query;
    std::string sort;
    std::uint32_t offset = 0;
    bool strict = false;
    std::optional<core::Provider> provider = core::Provider::modrinth;  // none: a name that is neither
    std::optional<std::string> request_id;
};

struct ContentVersionsArgs {
    std::string id;
    std::string project;
    std::string kind;
    bool beta = false;
    std::optional<core::Provider> provider = core::Provider::modrinth;  // none: a name that is neither
    std::optional<std::string> request_id;
};

struct CatalogSearchArgs {
    std::string kind;
    std::string query;
    std::string sort;
    std::uint32_t offset = 0;
    std::uint32_t limit = 0;
    std::string game;
    std::string loader;
    std::optional<std::string> category;
    std::optional<std::string> request_id;
};

// One page of an instance's content search (20 hits) from the provider; none is "Unknown provider".
core::Result<nlohmann::json> content_search(CommandServices& services, ContentSearchArgs args);
// One project's details; CurseForge asks CurseForge, Modrinth or none (a name that is neither)
// Modrinth.
core::Result<nlohmann::json> content_project(CommandServices& services, std::string project,
                                             std::optional<core::Provider> provider,
                                             std::optional<std::string> request_id);
// The versions of a project that fit the instance, best first.
core::Result<nlohmann::json> content_versions(CommandServices& services, ContentVersionsArgs args);

// One page of the CurseForge catalogue.
core::Result<nlohmann::json> catalog_search(CommandServices& services, CatalogSearchArgs args);
// Every file of a CurseForge project as versions, releases first and newest first.
core::Result<nlohmann::json> catalog_versions(CommandServices& services, std::string project,
                                              std::string kind, std::optional<std::string> request_id);
// The CurseForge categories of a kind and the game versions CurseForge knows.
core::Result<nlohmann::json> catalog_filters(CommandServices& services, std::string kind,
                                             std::optional<std::string> request_id);

// The CurseForge answers as they came: a page of 20 modpacks from `index`, one project, the first
// page of a project's files.
core::Result<nlohmann::json> curseforge_search(CommandServices& services, std::string query,
                                               std::uint32_t index);
core::Result<nlohmann::json> curseforge_project(CommandServices& services, std::uint32_t id);
core::Result<nlohmann::json> curseforge_files(CommandServices& services, std::uint32_t id);

namespace handlers {
void content_search(const CommandArgs& args, CommandContext& context, Reply& reply);
void content_project(const CommandArgs& args, CommandContext& context, Reply& reply);
void content_versions(const CommandArgs& args, CommandContext& context, Reply& reply);
void catalog_search(const CommandArgs& args, CommandContext& context, Reply& reply);
void catalog_versions(const CommandArgs& args, CommandContext& context, Reply& reply);
void catalog_filters(const CommandArgs& args, CommandContext& context, Reply& reply);
void curseforge_search(const CommandArgs& args, CommandContext& context, Reply& reply);
void curseforge_project(const CommandArgs& args, CommandContext& context, Reply& reply);
void curseforge_files(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

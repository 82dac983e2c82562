#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "core/error.h"
#include "core/shell_services.h"

// The commands that make an instance from a modpack: installing a pack version from the Modrinth
// API or a pack file from CurseForge, and importing a `.mrpack` file after its preview.
namespace pellix::commands {

struct InstallModpackRequest {
    std::string project_id;
    std::string version_id;
    std::string name;
    std::optional<std::string> task_id;
};
template <>
struct ArgFields<InstallModpackRequest> {
    static constexpr auto fields = std::tuple{
        arg("projectId", &InstallModpackRequest::project_id),
        arg("versionId", &InstallModpackRequest::version_id),
        arg("name", &InstallModpackRequest::name),
        arg("taskId", &InstallModpackRequest::task_id),
    };
};

// Installs the pack version as the instance "<projectId>-<versionId>" and prepares it, inside a
// transaction, as a task of kind "install". One pack install at a time ("modpack-install"). An
// instance folder that already exists is only prepared again. Answers the committed folder's path.
core::Result<std::string> install_modpack(CommandServices& services, const InstallModpackRequest& request);

struct InstallCurseForgePackRequest {
    std::uint32_t project_id = 0;
    std::uint32_t file_id = 0;
    std::optional<std::string> task_id;
};
template <>
struct ArgFields<InstallCurseForgePackRequest> {
    static constexpr auto fields = std::tuple{
        arg("projectId", &InstallCurseForgePackRequest::project_id),
        arg("fileId", &InstallCurseForgePackRequest::file_id),
        arg("taskId", &InstallCurseForgePackRequest::task_id),
    };
};

// Installs the CurseForge pack file as the instance "curseforge-<projectId>-<fileId>" and prepares
// it, inside a transaction, as a task of kind "install". An instance folder that already exists is
// only prepared again. Answers the committed instance as compact JSON text.
core::Result<JsonText> install_curseforge_pack(CommandServices& services,
                                               const InstallCurseForgePackRequest& request);

// Lets the user pick a `.mrpack` file and answers its preview, or null when nothing was chosen.
core::Result<nlohmann::ordered_json> choose_mrpack_file(core::Runtime& runtime, core::FileDialogs& dialogs);

struct ImportMrpackRequest {
    std::string path;
    std::string expected_hash;
    std::optional<std::string> name;
    std::string request_id;
    std::optional<std::string> task_id;
};
template <>
struct ArgFields<ImportMrpackRequest> {
    static constexpr auto fields = std::tuple{
        arg("path", &ImportMrpackRequest::path),
        arg("expectedHash", &ImportMrpackRequest::expected_hash),
        arg("name", &ImportMrpackRequest::name),
        arg("requestId", &ImportMrpackRequest::request_id),
        arg("taskId", &ImportMrpackRequest::task_id),
    };
};

// Imports a previewed `.mrpack` file as the instance named by the request id and prepares it, all
// inside a transaction. One creation or import at a time ("create-instance"). Answers the committed
// instance as compact JSON text.
core::Result<JsonText> import_mrpack(CommandServices& services, const ImportMrpackRequest& request);

}  // namespace pellix::commands

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "commands/command_services.h"
#include "core/error.h"
#include "core/shell_services.h"

// The content manager of an instance: what it holds, its worlds, enabling, disabling and removing
// items, undoing the last change, and looking at files from disk before they are imported. None of
// them but the import starts a task; the ones that touch the instance take its busy mark inside their
// blocking work.
namespace pellix::commands {

// The instance's content state. An instance that another operation holds, or whose game runs, answers
// the state stored in its content.json at once (nothing is rescanned or written); otherwise its
// content folders are rescanned under the busy mark and the merged state saved.
core::Result<nlohmann::ordered_json> content_inventory(CommandServices& services, const IdArgs& args);

// The instance's worlds: {name, modified} for each world folder under `saves`.
core::Result<nlohmann::json> content_worlds(core::Backend& backend, const IdArgs& args);

struct ContentActionArgs {
    std::string id;
    std::vector<std::string> ids;
    std::string action;
};
template <>
struct ArgFields<ContentActionArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &ContentActionArgs::id),
        arg("ids", &ContentActionArgs::ids),
        arg("action", &ContentActionArgs::action),
    };
};

// Applies "enable", "disable" or "remove" to the items `ids` and answers the new state. Unless the
// blocking work ended abnormally, "content-changed" goes out afterwards, after a refusal too, so the
// page re-reads the files as they are.
core::Result<nlohmann::ordered_json> content_action(CommandServices& services, const ContentActionArgs& args);

// Restores the newest content restore point, with "content-changed" as content_action sends it.
core::Result<nlohmann::ordered_json> content_rollback(CommandServices& services, const IdArgs& args);

// The files the user picked in the open dialog for content (jar and zip), as path texts in the
// dialog's order; [] when cancelled. Choices that are not local paths are left out.
core::Result<nlohmann::json> choose_content_files(core::Runtime& runtime, core::FileDialogs& dialogs);

// One inspection record per path, in order, each checked against the instance. The first file that
// cannot be inspected fails the whole call.
struct InspectContentFilesArgs {
    std::string id;
    std::vector<std::string> paths;
};
template <>
struct ArgFields<InspectContentFilesArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &InspectContentFilesArgs::id),
        arg("paths", &InspectContentFilesArgs::paths),
    };
};
core::Result<nlohmann::ordered_json> inspect_content_files(CommandServices& services,
                                                           const InspectContentFilesArgs& args);

// Copies the files into the instance as a task of kind "install" (the content history records a
// success; the feed only a failure or a cancel) and answers the new state. The busy mark goes with
// the import work and is released when it ends, before the task's end is told. "content-changed"
// goes out once the task exists, whatever the outcome.
struct ImportContentFilesArgs {
    std::string id;
    std::vector<std::string> paths;
    std::optional<std::string> world;
    std::optional<std::string> task_id;
};
template <>
struct ArgFields<ImportContentFilesArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &ImportContentFilesArgs::id),
        arg("paths", &ImportContentFilesArgs::paths),
        arg("world", &ImportContentFilesArgs::world),
        arg("taskId", &ImportContentFilesArgs::task_id),
    };
};
core::Result<nlohmann::ordered_json> import_content_files(CommandServices& services,
                                                          ImportContentFilesArgs args);

}  // namespace pellix::commands

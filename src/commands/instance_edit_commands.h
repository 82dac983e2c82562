#pragma once

#include <string>
#include <tuple>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/shell_services.h"

// The commands of an instance's details page: saving what the user edited, removing the instance,
// and showing its folders.
namespace pellix::commands {

// Stores the editable members of `sent` (name, icon, favourite mark, launch overrides) over the
// stored record of the same id; everything else the page sent is ignored. Holds the instance's busy
// mark throughout, so an instance that is being prepared, changed or played is never edited. Checks
// the name, the memory mode and plan, the window size, then asks for the approvals the launch
// settings need (code-loading JVM options, a custom Java). Nothing is written before every check
// passed. Answers the stored record as compact JSON text.
struct UpdateInstanceArgs {
    core::Instance instance;
};
template <>
struct ArgFields<UpdateInstanceArgs> {
    static constexpr auto fields = std::tuple{arg("instance", &UpdateInstanceArgs::instance)};
};
core::Result<JsonText> update_instance(CommandServices& services, const UpdateInstanceArgs& args);

// Removes the instance folder with everything in it (worlds included) and its catalogue record, and
// records the removal in the activity feed. Refused unless `confirmed`, while the instance is busy or
// its game runs, and when the folder does not really lie in the folder that holds it (a link to a
// folder elsewhere removes nothing).
struct DeleteInstanceArgs {
    std::string id;
    bool confirmed = false;
};
template <>
struct ArgFields<DeleteInstanceArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &DeleteInstanceArgs::id),
        arg("confirmed", &DeleteInstanceArgs::confirmed),
    };
};
core::Result<void> delete_instance(CommandServices& services, const DeleteInstanceArgs& args);

// Opens the instance folder (`folder` empty) or one of its standard sub-folders in the file manager.
struct OpenInstanceFolderArgs {
    std::string id;
    std::string folder;
};
template <>
struct ArgFields<OpenInstanceFolderArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &OpenInstanceFolderArgs::id),
        arg("folder", &OpenInstanceFolderArgs::folder),
    };
};
core::Result<void> open_instance_folder(core::Backend& backend, core::PathOpener& opener,
                                        const OpenInstanceFolderArgs& args);

}  // namespace pellix::commands

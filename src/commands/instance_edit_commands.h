#pragma once

#include <string_view>

#include "commands/command_handler.h"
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
core::Result<JsonText> update_instance(CommandServices& services, const core::Instance& sent);

// Removes the instance folder with everything in it (worlds included) and its catalogue record, and
// records the removal in the activity feed. Refused unless `confirmed`, while the instance is busy or
// its game runs, and when the folder does not really lie in the folder that holds it (a link to a
// folder elsewhere removes nothing).
core::Result<void> delete_instance(CommandServices& services, std::string_view id, bool confirmed);

// Opens the instance folder (`folder` empty) or one of its standard sub-folders in the file manager.
core::Result<void> open_instance_folder(core::Backend& backend, core::PathOpener& opener, std::string_view id,
                                        std::string_view folder);

namespace handlers {
void update_instance(const CommandArgs& args, CommandContext& context, Reply& reply);
void delete_instance(const CommandArgs& args, CommandContext& context, Reply& reply);
void open_instance_folder(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_handler.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "core/error.h"

// The pack update commands: the scan of every pack instance, the preview of one update and its
// apply.
namespace pellix::commands {

// For each pack instance, whether a newer version is out; stored in its `update_available`.
core::Result<nlohmann::ordered_json> check_modpack_updates(
    CommandServices& services, const std::optional<std::vector<std::string>>& allowed);

// The update plan of one instance: {version, name, user_files, fingerprint}.
core::Result<nlohmann::ordered_json> pack_update_preview(CommandServices& services, const std::string& id,
                                                         bool beta);

struct ApplyPackUpdateRequest {
    std::string id;
    bool beta = false;
    std::string fingerprint;
    std::optional<std::string> task_id;
};

// Recomputes the plan and refuses one whose fingerprint changed since the preview, installs the new
// version into a staging folder of its own and carries it over into the instance, as a task of
// kind "update". Until the carry-over starts nothing in the instance changes, so a cancel or a
// failure before it leaves the instance as it was. Answers the new content state.
core::Result<nlohmann::ordered_json> apply_pack_update(CommandServices& services,
                                                       const ApplyPackUpdateRequest& request);

namespace handlers {
void check_modpack_updates(const CommandArgs& args, CommandContext& context, Reply& reply);
void pack_update_preview(const CommandArgs& args, CommandContext& context, Reply& reply);
void apply_pack_update(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

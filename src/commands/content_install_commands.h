#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_handler.h"
#include "commands/command_services.h"
#include "core/error.h"
#include "providers/content_plan.h"

// Installing provider content into an instance in two steps: a preview answers the install plan
// with its fingerprint, and the install resolves the plan again and goes ahead only when it still
// has the fingerprint the user reviewed. One project or up to a hundred at once.
namespace pellix::commands {

// The requests of the bulk commands in their decoded form (every member present).
std::vector<ReviewedRequest> reviewed_requests(const nlohmann::json& requests);

// Identifies the instance's unknown files at Modrinth (content.json is rewritten even when the plan
// is never confirmed), then resolves the project against the instance under its busy mark. No task,
// no event, no cancel.
core::Result<nlohmann::ordered_json> content_preview(CommandServices& services, const std::string& id,
                                                     const providers::ContentRequest& request);

// The plans of 1 to 100 projects, in request order, once they agree with each other and with the
// installed content on every shared dependency.
core::Result<nlohmann::ordered_json> bulk_content_preview(CommandServices& services, const std::string& id,
                                                          const std::vector<ReviewedRequest>& requests);

struct InstallContentRequest {
    std::string id;
    std::vector<ReviewedRequest> requests;
    std::optional<std::string> task_id;
};

// Installs one reviewed plan, as a task of kind "install" whose success adds no feed entry (the
// content history records it). A plan whose fingerprint changed since the review installs nothing:
// "content_plan_changed". "content-changed" goes out after every outcome once the task exists.
// Answers the new content state.
core::Result<nlohmann::ordered_json> install_content(CommandServices& services,
                                                     const InstallContentRequest& install);

// install_content for a list: every plan is resolved and matched before anything is downloaded, so
// one changed fingerprint or one failed resolution installs nothing of the list.
core::Result<nlohmann::ordered_json> bulk_install_content(CommandServices& services,
                                                          const InstallContentRequest& install);

namespace handlers {
void content_preview(const CommandArgs& args, CommandContext& context, Reply& reply);
void install_content(const CommandArgs& args, CommandContext& context, Reply& reply);
void bulk_content_preview(const CommandArgs& args, CommandContext& context, Reply& reply);
void bulk_install_content(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "commands/command_services.h"
#include "core/error.h"
#include "providers/content_plan.h"

// Installing provider content into an instance in two steps: a preview answers the install plan
// with its fingerprint, and the install resolves the plan again and goes ahead only when it still
// has the fingerprint the user reviewed. One project or up to a hundred at once.
namespace pellix::commands {

// One project for the instance `id`, as the page asks for it.
struct ContentPreviewArgs : providers::ContentRequest {
    std::string id;
};
template <>
struct ArgFields<ContentPreviewArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &ContentPreviewArgs::id),
        arg("project", &ContentPreviewArgs::project),
        arg("version", &ContentPreviewArgs::version),
        arg("kind", &ContentPreviewArgs::kind),
        arg("world", &ContentPreviewArgs::world),
        arg("beta", &ContentPreviewArgs::beta),
        arg("provider", &ContentPreviewArgs::provider),
    };
};

// Identifies the instance's unknown files at Modrinth (content.json is rewritten even when the plan
// is never confirmed), then resolves the project against the instance under its busy mark. No task,
// no event, no cancel.
core::Result<nlohmann::ordered_json> content_preview(CommandServices& services,
                                                     const ContentPreviewArgs& args);

struct BulkContentPreviewArgs {
    std::string id;
    std::vector<ReviewedRequest> requests;
};
template <>
struct ArgFields<BulkContentPreviewArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &BulkContentPreviewArgs::id),
        arg("requests", &BulkContentPreviewArgs::requests),
    };
};

// The plans of 1 to 100 projects, in request order, once they agree with each other and with the
// installed content on every shared dependency.
core::Result<nlohmann::ordered_json> bulk_content_preview(CommandServices& services,
                                                          const BulkContentPreviewArgs& args);

// The project of content_preview with the fingerprint of the plan the user reviewed.
struct InstallContentArgs : ContentPreviewArgs {
    std::string fingerprint;
    std::optional<std::string> task_id;
};
template <>
struct ArgFields<InstallContentArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &InstallContentArgs::id),
        arg("project", &InstallContentArgs::project),
        arg("version", &InstallContentArgs::version),
        arg("kind", &InstallContentArgs::kind),
        arg("world", &InstallContentArgs::world),
        arg("beta", &InstallContentArgs::beta),
        arg("fingerprint", &InstallContentArgs::fingerprint),
        arg("provider", &InstallContentArgs::provider),
        arg("taskId", &InstallContentArgs::task_id),
    };
};

struct InstallContentRequest {
    std::string id;
    std::vector<ReviewedRequest> requests;
    std::optional<std::string> task_id;
};
template <>
struct ArgFields<InstallContentRequest> {
    static constexpr auto fields = std::tuple{
        arg("id", &InstallContentRequest::id),
        arg("requests", &InstallContentRequest::requests),
        arg("taskId", &InstallContentRequest::task_id),
    };
};

// Installs one reviewed plan, as a task of kind "install" whose success adds no feed entry (the
// content history records it). A plan whose fingerprint changed since the review installs nothing:
// "content_plan_changed". "content-changed" goes out after every outcome once the task exists.
// Answers the new content state.
core::Result<nlohmann::ordered_json> install_content(CommandServices& services,
                                                     const InstallContentArgs& args);

// install_content for a list: every plan is resolved and matched before anything is downloaded, so
// one changed fingerprint or one failed resolution installs nothing of the list.
core::Result<nlohmann::ordered_json> bulk_install_content(CommandServices& services,
                                                          const InstallContentRequest& install);

}  // namespace pellix::commands

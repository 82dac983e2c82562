#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "core/error.h"

// The pack update commands: the scan of every pack instance, the preview of one update and its
// apply.
namespace pellix::commands {

// For each pack instance, whether a newer version is out; stored in its `update_available`.
struct CheckModpackUpdatesArgs {
    std::optional<std::vector<std::string>> allowed_providers;
};
template <>
struct ArgFields<CheckModpackUpdatesArgs> {
    static constexpr auto fields =
        std::tuple{arg("allowedProviders", &CheckModpackUpdatesArgs::allowed_providers)};
};
core::Result<nlohmann::ordered_json> check_modpack_updates(CommandServices& services,
                                                           const CheckModpackUpdatesArgs& args);

// The update plan of one instance: {version, name, user_files, fingerprint}.
struct PackUpdatePreviewArgs {
    std::string id;
    bool beta = false;
};
template <>
struct ArgFields<PackUpdatePreviewArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &PackUpdatePreviewArgs::id),
        arg("beta", &PackUpdatePreviewArgs::beta),
    };
};
core::Result<nlohmann::ordered_json> pack_update_preview(CommandServices& services,
                                                         const PackUpdatePreviewArgs& args);

struct ApplyPackUpdateRequest {
    std::string id;
    bool beta = false;
    std::string fingerprint;
    std::optional<std::string> task_id;
};
template <>
struct ArgFields<ApplyPackUpdateRequest> {
    static constexpr auto fields = std::tuple{
        arg("id", &ApplyPackUpdateRequest::id),
        arg("beta", &ApplyPackUpdateRequest::beta),
        arg("fingerprint", &ApplyPackUpdateRequest::fingerprint),
        arg("taskId", &ApplyPackUpdateRequest::task_id),
    };
};

// Recomputes the plan and refuses one whose fingerprint changed since the preview, installs the new
// version into a staging folder of its own and carries it over into the instance, as a task of
// kind "update". Until the carry-over starts nothing in the instance changes, so a cancel or a
// failure before it leaves the instance as it was. Answers the new content state.
core::Result<nlohmann::ordered_json> apply_pack_update(CommandServices& services,
                                                       const ApplyPackUpdateRequest& request);

}  // namespace pellix::commands

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/operation_context.h"

// The commands that bring an instance into being or into a playable state.
namespace pellix::commands {

// Brings the instance to a launchable state in whatever folder resolve_instance_dir answers for it
// (inside a transaction, the staging copy): game files, loader and receipt, then a Java of the major
// version the game needs (not kept; only its failure counts), then a remote icon fetched into the
// image cache and the record's icon set to the local copy (a failure keeps the address), then saves
// the record as "ready" without error. The context's
// cancel flag is checked before and between the steps.
core::Result<core::Instance> prepare_instance_runtime(CommandServices& services, std::string_view instance_id,
                                                      bool repair,
                                                      const std::shared_ptr<core::OperationContext>& context);

struct PrepareInstanceArgs {
    std::string id;
    bool repair = false;
    std::optional<std::string> task_id;
};
template <>
struct ArgFields<PrepareInstanceArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &PrepareInstanceArgs::id),
        arg("repair", &PrepareInstanceArgs::repair),
        arg("taskId", &PrepareInstanceArgs::task_id),
    };
};

// Prepares an existing instance on a staging copy of its folder as a task of kind "repair" or
// "install" and swaps the result in. Answers the committed instance as compact JSON text.
core::Result<JsonText> prepare_instance(CommandServices& services, const PrepareInstanceArgs& args);

struct LaunchInstanceArgs {
    std::string id;
    std::optional<std::string> task_id;
};
template <>
struct ArgFields<LaunchInstanceArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &LaunchInstanceArgs::id),
        arg("taskId", &LaunchInstanceArgs::task_id),
    };
};

// Starts the game of an instance as a task of kind "launch"; the task (and the busy mark) ends once
// the process runs, after which the running game keeps the instance busy. Answers the process id.
core::Result<std::uint32_t> launch_instance(CommandServices& services, const LaunchInstanceArgs& args);

struct CreateInstanceRequest {
    std::string name;
    std::string minecraft;
    std::string loader;
    std::optional<std::string> loader_version;
    std::optional<std::string> request_id;
    std::optional<std::string> task_id;
};
template <>
struct ArgFields<CreateInstanceRequest> {
    static constexpr auto fields = std::tuple{
        arg("name", &CreateInstanceRequest::name),
        arg("minecraft", &CreateInstanceRequest::minecraft),
        arg("loader", &CreateInstanceRequest::loader),
        arg("loaderVersion", &CreateInstanceRequest::loader_version),
        arg("requestId", &CreateInstanceRequest::request_id),
        arg("taskId", &CreateInstanceRequest::task_id),
    };
};

// The checks made before anything is marked: name, game version, loader, loader version, then the
// request id. Answers the id of the new instance (the request id unchanged, or a new UUID).
core::Result<std::string> check_create_request(const CreateInstanceRequest& request);

// Makes a new instance and prepares it, all inside a transaction, so that the instances folder
// never holds a half-made instance. One creation at a time ("create-instance" busy key). Answers
// the committed instance as compact JSON text. A failed or cancelled creation leaves no catalogue
// record behind for the folder that was discarded.
core::Result<JsonText> create_instance(CommandServices& services, const CreateInstanceRequest& request);

}  // namespace pellix::commands

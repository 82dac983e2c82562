#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "accounts/launch_auth.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/events.h"
#include "core/instance.h"
#include "core/operation_context.h"
#include "core/records.h"
#include "core/runtime.h"
#include "core/store.h"
#include "game/prepared.h"
#include "java/java_discovery.h"
#include "java/java_installation.h"
#include "java/java_provision.h"
#include "launch/command_line.h"
#include "net/endpoints.h"
#include "platform/os_facts.h"

// Starting the game of one instance: the account and its identity, the prepared version, the Java
// runtime, the command line with the Ely.by agent, and the hand-over of the started process to its
// supervision.
namespace pellix::launch {

// The agent release document, below the authlib-injector download service.
inline constexpr std::string_view kAuthAgentMetadataPath = "/artifact/latest.json";

// Makes the instance's version ready with repair off and returns its launch set.
using PrepareStep = std::function<core::Result<game::Prepared>(
    core::Backend&, const core::Instance&, const std::shared_ptr<core::OperationContext>&)>;

// What a launch runs on besides the backend.
struct LaunchGameOptions {
    core::Runtime& runtime;  // its blocking pool takes the file work of preparation and downloads
    const net::Endpoints* endpoints = &net::production_endpoints();
    platform::OsFacts facts = platform::current_os_facts();
    java::JavaSearchEnvironment java_search = java::JavaSearchEnvironment::from_process();
    std::string_view elyby_domain = kElybyDomain;
    // The program's one preparation (the version files and a pack instance's own files), supplied
    // by the layer that knows every part of it. Empty: a launch fails with "unavailable".
    PrepareStep prepare{};
};

// The account a launch uses: the instance's own (unless it was removed), else the active one, else
// the one used most recently (later in the list on a tie). "account_required" "Selected account does
// not exist" for a named account that is missing, "Select an account before playing" with none.
core::Result<core::Account> choose_launch_account(const core::Store& store, const core::Instance& instance);

// The identity of a local profile: its name and uuid, access token "0", user type "legacy".
accounts::LaunchAuth local_launch_auth(const core::Account& account);

// The agent jar named by a release document: the data folder's cache/authlib/authlib-injector-<sha256
// as published>.jar, downloaded from `download_url` and proven by that digest. "auth_agent"
// "Publisher SHA-256 missing" / "Publisher download URL missing" for a document without them.
struct AuthAgentRelease {
    std::filesystem::path jar;
    std::string url;
    std::string sha256;
    std::optional<std::uint64_t> size;
};
core::Result<AuthAgentRelease> read_auth_agent_release(const nlohmann::json& document,
                                                       const std::filesystem::path& data_dir);

// Starts the game and returns its process id. In order: the account (held in use until this
// returns), its session refresh (Microsoft, Ely.by) or local identity, the prepared version, a Java
// runtime of the version's major, the memory plan ("memory-adjusted" through `app` when it moved the
// maximum), the command line (the Ely.by agent downloaded into the cache), the cancel check, then
// the start in the instance folder, registration and hand-over of start_game. Progress goes to the
// context's task; the last report is stage "running", status "success", the process id as file.
core::Result<std::uint32_t> launch_game(const std::shared_ptr<core::Backend>& backend,
                                        core::Instance instance,
                                        const std::shared_ptr<core::OperationContext>& context,
                                        core::EventSink* app, const LaunchGameOptions& options);

}  // namespace pellix::launch

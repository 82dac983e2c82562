#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/backend.h"
#include "core/dialogs.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/operation_context.h"
#include "core/runtime.h"
#include "core/shell_services.h"
#include "game/game_endpoints.h"
#include "java/java_discovery.h"
#include "java/java_provision.h"
#include "launch/memory_plan.h"
#include "net/download_engine.h"
#include "net/endpoints.h"

// What the command bodies are handed besides their arguments: the one shared backend, the two
// pools, the native dialogs and the outside services they reach.
namespace pellix::commands {

// Verifies or builds the game files, the loader and the receipt of an instance in the folder that
// resolve_instance_dir answers for it, reporting its own progress on the context, and answers the
// Java major version the game needs. `repair` rebuilds even when a receipt is present.
using PrepareVersionStep = std::function<core::Result<std::uint32_t>(
    core::Backend& backend, const core::Instance& instance,
    const std::shared_ptr<core::OperationContext>& context, bool repair)>;

// Starts the game of an instance for a launch task: settles the account session, prepares the
// version, ensures Java, sizes memory, checks the arguments and starts the process with its output
// and exit watchers. Answers the process id.
using LaunchGameStep = std::function<core::Result<std::uint32_t>(
    const std::shared_ptr<core::Backend>& backend, const core::Instance& instance, core::EventSink* app,
    const std::shared_ptr<core::OperationContext>& context)>;

// The outside services of the command bodies; the defaults are the public ones.
struct CommandOptions {
    // The confirmation dialogs (custom Java approval); null answers every question with Cancel.
    core::DialogService* dialogs = nullptr;
    game::GameEndpoints game_endpoints;
    java::JavaSearchEnvironment java_search = java::JavaSearchEnvironment::from_process();
    // The other outside hosts (the managed Java runtimes' API among them).
    const net::Endpoints* endpoints = &net::production_endpoints();
    // The game-file step of preparation. Empty: preparation fails with "unavailable".
    PrepareVersionStep prepare_version;
    // The launch itself. Empty: a launch fails with "unavailable".
    LaunchGameStep launch_game;
    // The shell's file dialogs, asset scope and opener; null: the commands that need one answer
    // "shell" "This command needs the Pellix window".
    core::FileDialogs* file_dialogs = nullptr;
    core::AssetScope* asset_scope = nullptr;
    core::PathOpener* opener = nullptr;
    // The machine's total physical memory in MiB, empty when the system does not say; the settings
    // commands fit and check memory sizes against it.
    std::function<std::optional<std::uint64_t>()> physical_memory_mb = launch::physical_memory_mb;
};

struct CommandServices {
    std::shared_ptr<core::Backend> backend;
    core::Runtime& runtime;
    const CommandOptions& options;

    // The application handle: where the window's events go.
    core::EventSink* app() const { return &backend->events; }
    // What a download of this program reads: the runtime's pools and the endpoints it uses.
    net::DownloadServices downloads() const { return {.runtime = runtime, .endpoints = options.endpoints}; }
};

}  // namespace pellix::commands

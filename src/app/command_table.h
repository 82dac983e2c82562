#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "commands/command_binding.h"
#include "core/provider.h"
#include "core/tasks.h"

// The fixed table of the page's commands, one row per command: its name, its kind, its body (whose
// argument struct gives the arguments it decodes, in decoding order) and what the page needs to know
// of it. It is the one list of the commands: the web view's permission list is its names
// (command_names), the dispatcher routes by it, and the page's typed client, argument types and task
// sets are generated from its written-out form (command_table_json).
namespace pellix::app {

enum class CommandKind {
    // Answered at once on the thread that delivered the call: the window's own commands and quick
    // answers from the backend's state.
    inline_call,
    // The body runs to completion on the delivering thread before the dispatcher returns. Only
    // for bodies that touch at most one small file (settings.json) or hand a path to the opener:
    // the delivering thread is the window's, and it must not wait for the disk.
    sync_call,
    // The body runs as a task on the worker pool; the dispatcher returns at once. Every body that
    // walks a folder, reads a log or removes files is one, however quick it usually is.
    async_call,
};

// What the page does around a call besides sending it.
struct CommandFacts {
    // The page shows a task of this kind while the call runs (until the backend's own reports of
    // the task take over) and sends that task's id as `taskId`.
    std::optional<core::TaskKind> task = std::nullopt;
    // A success leaves what the backend snapshot shows as it was, so the page does not reload it.
    bool no_refresh = false;
    // Sending the call again after a failure the backend calls retryable does no harm, so the page
    // may offer to retry it.
    bool retryable = false;
    // Installs provider content into the instance `id` and announces "content-changed" for it
    // itself, so the page does not reload for that event meanwhile.
    bool content_install = false;
    // Its `requestId` registers a provider request that cancel_operation can stop: the page sends it
    // through its cancellable request, which adds the id and checks the provider it names.
    bool provider_request = false;
    // Installs a modpack of this provider as a new instance.
    std::optional<core::Provider> pack = std::nullopt;
};

struct CommandSpec {
    std::string_view name;
    CommandKind kind;
    // The arguments the body decodes, in decoding order.
    std::span<const commands::ArgSpec> args;
    // What a success answers, as far as the body's type says.
    commands::ReplyType reply;
    CommandFacts facts;
    commands::CommandRunner run;
};

// Every command, sorted by name.
std::span<const CommandSpec> command_table();

// The names of command_table(), in its order: what the web view lets the page call as a program
// command.
std::span<const std::string_view> command_names();

// The command with exactly this name (byte for byte: no case folding, no trimming), or null.
const CommandSpec* find_command(std::string_view name);

// The table as the page's generator reads it:
//   {"commands": [{"name", "kind" ("inline", "sync" or "async"), "args": [{"key", "type",
//   "optional"} ("values" for a fixed set of names)], "reply", "task" (a kind or null), "noRefresh",
//   "retryable", "contentInstall", "providerRequest", "pack" (a provider or null)}, ...]}
// in table order.
nlohmann::ordered_json command_table_json();

}  // namespace pellix::app

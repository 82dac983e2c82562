#pragma once

#include <span>
#include <string_view>

#include "commands/command_args.h"
#include "commands/command_handler.h"

// The fixed table of the page's commands, one row per command: its name, its kind, the arguments it
// decodes (in decoding order) and the handler in the command layer that does its work. It is the
// one list of the commands: the web view's permission list is its names (command_names), and a
// test holds the page's command names and argument keys equal to it.
namespace pellix::app {

enum class CommandKind {
    // Answered at once on the thread that delivered the call: the window's own commands and quick
    // answers from the backend's state.
    inline_call,
    // The handler runs to completion on the delivering thread before the dispatcher returns. Only
    // for bodies that touch at most one small file (settings.json) or hand a path to the opener:
    // the delivering thread is the window's, and it must not wait for the disk.
    sync_call,
    // The body runs as a task on the worker pool; the dispatcher returns at once. Every body that
    // walks a folder, reads a log or removes files is one, however quick it usually is.
    async_call,
};

struct CommandSpec {
    std::string_view name;
    CommandKind kind;
    std::span<const commands::ArgSpec> args;
    commands::CommandHandler handler = nullptr;
};

// Every command, sorted by name.
std::span<const CommandSpec> command_table();

// The names of command_table(), in its order: what the web view lets the page call as a program
// command.
std::span<const std::string_view> command_names();

// The command with exactly this name (byte for byte: no case folding, no trimming), or null.
const CommandSpec* find_command(std::string_view name);

}  // namespace pellix::app

#pragma once

#include <span>
#include <string_view>

// The fixed table of the page's 73 commands: each command's kind and the arguments it decodes, in
// decoding order.
namespace pellix::app {

enum class CommandKind {
    // Answered by the dispatcher itself on the thread that delivered the call.
    inline_call,
    // The handler runs to completion on the delivering thread before the dispatcher returns.
    sync_call,
    // The body runs as a task on the worker pool; the dispatcher returns at once.
    async_call,
};

enum class ArgType {
    text,              // a JSON string
    boolean,           // true or false
    integer,           // a JSON integer 0..4,294,967,295
    small_integer,     // a JSON integer 0..255
    text_list,         // an array of strings
    content_requests,  // an array of ContentRequest objects, handed on as they are
    settings,          // a Settings object, read by the command's body
    instance,          // an Instance object, read by the command's body
    window_material,   // "solid", "transparent", "acrylic", "mica", "mica-alt" (string or {name: null})
    view,              // the presence View record
    preferences,       // the presence Preferences record
};

struct ArgSpec {
    std::string_view key;
    ArgType type;
    // Absent and null both mean "not given".
    bool optional = false;
    // Never echoed in a decoding failure.
    bool secret = false;
};

struct CommandSpec {
    std::string_view name;
    CommandKind kind;
    std::span<const ArgSpec> args;
};

// All 73 commands, sorted by name.
std::span<const CommandSpec> command_table();

// The command with exactly this name (byte for byte: no case folding, no trimming), or null.
const CommandSpec* find_command(std::string_view name);

}  // namespace pellix::app

#pragma once

#include <string_view>

#include "commands/command_services.h"

namespace pellix::commands {

class ProgramWindow;

// What one call brings besides its arguments: the backend's services, the program's window and its
// shell, and the window the call came from.
struct CommandContext {
    CommandServices services;
    ProgramWindow& window;
    // The label of the window the call came from.
    std::string_view window_label;
};

}  // namespace pellix::commands

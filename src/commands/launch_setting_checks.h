#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "commands/command_services.h"
#include "core/dialogs.h"
#include "core/error.h"

// The checks shared by the commands that store launch settings (the settings page, the preference
// import and an instance's own overrides): the memory ceiling of the machine and the approvals of
// code-loading JVM options and of a custom Java, which may ask the user.
namespace pellix::commands {

// The confirmation dialogs the commands ask through. Without the shell's, every question is answered
// with Cancel, so nothing that needs an approval gets one.
core::DialogService& confirm_dialogs(const CommandServices& services);

// The most heap the machine can give: all of its memory but 512 MiB (capped to 32 bits), never
// less than 256 MiB.
std::uint32_t memory_ceiling_mb(std::uint64_t physical_mb);

// The launch-argument rules and, for code-loading JVM options not approved yet, the user's approval,
// on the blocking pool. Work that ends abnormally: "arguments" "Could not verify launch arguments".
core::Result<void> approve_launch_arguments(const CommandServices& services,
                                            std::span<const std::string> jvm_args,
                                            std::span<const std::string> game_args);

// The custom-Java rules and, for an executable not trusted yet, the user's approval, on the blocking
// pool. Answers the canonical path as text (invalid UTF-8 replaced).
core::Result<std::string> check_java_setting(const CommandServices& services, std::string_view path);

}  // namespace pellix::commands

#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/dialogs.h"
#include "core/error.h"
#include "java/java_trust.h"

// The user's own JVM and game arguments: what is refused outright, and which JVM options can load
// code and therefore run only once the user approved that exact list.
namespace pellix::java {

inline constexpr std::size_t kMaxLaunchArguments = 256;
inline constexpr std::size_t kMaxLaunchArgumentBytes = 16384;
inline constexpr std::string_view kJvmArgumentsTitle = "Pellix — JVM arguments / Аргументы JVM";

// Bounds (256 arguments together, 16,384 bytes each, no NUL), then the JVM rules (no entry point or
// class path, no bare words or argument files, value options followed by a value), then the game
// rules (no identity arguments). Refusals have code "arguments".
core::Result<void> validate_launch_arguments(std::span<const std::string> jvm_args,
                                             std::span<const std::string> game_args);

// True when any argument starts with a code-loading option (-javaagent, -agentlib, -Xbootclasspath,
// --module-path, -Djava.library.path, -XX:OnError, ...) or is exactly "-p".
bool is_code_loading_option(std::span<const std::string> jvm_args);

// SHA-256 (lower-case hex) of the whole list as a compact JSON array of strings.
std::string code_loading_fingerprint(std::span<const std::string> jvm_args);

// The argument rules, then, for a list with a code-loading option that is not approved yet, the
// warning dialog with the (redacted) arguments; OK records the fingerprint. Cancel: "java_consent"
// "JVM code-loading arguments were not approved". Blocks while the dialog is open.
core::Result<void> approve_jvm_arguments(JavaTrustStore& store, core::DialogService& dialogs,
                                         std::span<const std::string> jvm_args,
                                         std::span<const std::string> game_args);

// The launch gate: the argument rules and, for a code-loading list, an earlier approval of exactly
// this list ("java_consent" "Review JVM code-loading arguments in Minecraft settings before launch").
// Never asks.
core::Result<void> check_jvm_arguments_approved(JavaTrustStore& store, std::span<const std::string> jvm_args,
                                                std::span<const std::string> game_args);

}  // namespace pellix::java

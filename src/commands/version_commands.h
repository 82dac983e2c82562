#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_handler.h"
#include "commands/command_services.h"
#include "core/error.h"

// The pickers of the new-instance dialog and the Java settings.
namespace pellix::commands {

// The game versions of the version manifest, in manifest order and copied whole: every entry when
// the `snapshots` setting is on, else only the objects whose `type` is "release". A manifest
// without a `versions` array is "metadata" "Version list missing".
core::Result<nlohmann::json> minecraft_versions(CommandServices& services);

// The same filter on a manifest already in hand.
core::Result<nlohmann::json> filter_manifest_versions(const nlohmann::json& manifest, bool snapshots);

// The loader catalogue's versions of `loader` for the game version, unchanged.
core::Result<nlohmann::json> loader_versions(CommandServices& services, std::string_view minecraft,
                                             std::string_view loader);

// The Java runtimes found on this machine, as compact JSON text of an array.
core::Result<JsonText> detect_java(CommandServices& services);

// Approves a custom Java executable (asking the user when its path and content are not trusted yet)
// and then probes the approved file itself; answers the runtime as compact JSON text. Nothing is
// probed without approval.
core::Result<JsonText> test_java(CommandServices& services, std::string_view path);

namespace handlers {
void minecraft_versions(const CommandArgs& args, CommandContext& context, Reply& reply);
void loader_versions(const CommandArgs& args, CommandContext& context, Reply& reply);
void detect_java(const CommandArgs& args, CommandContext& context, Reply& reply);
void test_java(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

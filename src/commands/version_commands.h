#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "commands/command_reply.h"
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
struct LoaderVersionsArgs {
    std::string minecraft;
    std::string loader;
};
template <>
struct ArgFields<LoaderVersionsArgs> {
    static constexpr auto fields = std::tuple{
        arg("minecraft", &LoaderVersionsArgs::minecraft),
        arg("loader", &LoaderVersionsArgs::loader),
    };
};
core::Result<nlohmann::json> loader_versions(CommandServices& services, const LoaderVersionsArgs& args);

// The Java runtimes found on this machine, as compact JSON text of an array.
core::Result<JsonText> detect_java(CommandServices& services);

// Approves a custom Java executable (asking the user when its path and content are not trusted yet)
// and then probes the approved file itself; answers the runtime as compact JSON text. Nothing is
// probed without approval.
struct TestJavaArgs {
    std::string path;
};
template <>
struct ArgFields<TestJavaArgs> {
    static constexpr auto fields = std::tuple{arg("path", &TestJavaArgs::path)};
};
core::Result<JsonText> test_java(CommandServices& services, const TestJavaArgs& args);

}  // namespace pellix::commands

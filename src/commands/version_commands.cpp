/*
 * Lists game and loader versions and finds or tests Java runtimes. Version lists come from the
 * game catalogue functions, with the manifest filtered here by the snapshots setting. Testing a
 * Java runs in two steps, approval and then probe, and the probe works on what the approval
 * returned, not on the path from the arguments.
 */
#include "commands/version_commands.h"

#include <filesystem>

#include "commands/blocking.h"
#include "commands/launch_setting_checks.h"
#include "game/loader_catalog.h"
#include "game/version_metadata.h"
#include "java/java_discovery.h"
#include "java/java_probe.h"
#include "java/java_trust.h"

namespace pellix::commands {

namespace {

constexpr std::string_view kCouldNotVerify = "Could not verify custom Java";

}  // namespace

core::Result<nlohmann::json> filter_manifest_versions(const nlohmann::json& manifest, bool snapshots) {
    const auto versions = manifest.is_object() ? manifest.find("versions") : manifest.end();
    // The object test comes first and short-circuits, so the iterator is dereferenced only when it
    // points at a real member.
    if (!manifest.is_object() || versions == manifest.end() || !versions->is_array())
        return std::unexpected(core::BackendError(core::codes::kMetadata, "Version list missing"));
    // Returned unfiltered, so even entries that are not objects stay in; the loop below drops
    // those.
    if (snapshots) return *versions;
    nlohmann::json kept = nlohmann::json::array();
    for (const nlohmann::json& entry : *versions) {
        if (!entry.is_object()) continue;
        const auto type = entry.find("type");
        // An entry with a missing or non-string type is skipped; is_string must come before
        // get_ref, which throws on another type. From a release, a snapshot and an entry without a
        // type, only the release is kept.
        if (type != entry.end() && type->is_string() && type->get_ref<const std::string&>() == "release")
            kept.push_back(entry);
    }
    return kept;
}

core::Result<nlohmann::json> minecraft_versions(CommandServices& services) {
    const nlohmann::json manifest =
        PELLIX_TRY(game::fetch_version_manifest(*services.backend, services.options.game_endpoints));
    // The setting is read after the fetch, so a change made while the manifest loads already
    // counts.
    return filter_manifest_versions(manifest, core::current_settings(*services.backend).snapshots);
}

core::Result<nlohmann::json> loader_versions(CommandServices& services, const LoaderVersionsArgs& args) {
    return game::list_loader_versions(*services.backend, services.options.game_endpoints, args.minecraft,
                                      args.loader);
}

core::Result<JsonText> detect_java(CommandServices& services) {
    const auto found =
        java::detect_java_installations(services.backend->data_dir, services.options.java_search);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // The ordered type keeps each record's members in insertion order, where plain json would sort
    // them by key.
    for (const auto& installation : found)
        list.push_back(java::java_installation_to_json(installation));
    return JsonText{list.dump()};
}

core::Result<JsonText> test_java(CommandServices& services, const TestJavaArgs& args) {
    const std::string& path = args.path;
    java::BackendTrustStore trust(*services.backend);
    core::DialogService& dialogs = confirm_dialogs(services);
    // The approval runs on the blocking pool (it may hold a dialog open). The probe then runs the
    // very file that was hashed and approved, through its descriptor, so nothing put at the path
    // in between is started.
    const java::TrustedJava approved =
        PELLIX_TRY(run_blocking(services.runtime, core::BackendError(core::codes::kJavaPath, kCouldNotVerify),
                                [&trust, &dialogs, chosen = std::filesystem::path(std::string(path))] {
                                    return java::approve_custom_java(trust, dialogs, chosen);
                                }));
    // Judged on the approved path, not the one given, so the flag describes the same file that is
    // probed.
    const bool managed = java::path_is_within(approved.path, services.backend->data_dir / "java");
    const java::JavaInstallation installation =
        PELLIX_TRY(java::probe_java_file(approved.path, approved.file, managed));
    return JsonText{java::serialize_java_installation(installation)};
}

}  // namespace pellix::commands

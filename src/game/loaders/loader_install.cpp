#include "game/loaders/loader_install.h"

#include <string>
#include <utility>

#include "game/loaders/installer_archive.h"
#include "game/loaders/legacy_installer.h"
#include "game/loaders/loader_record.h"

namespace pellix::game::loaders {

using nlohmann::json;

core::Result<json> install_from_installer(core::Runtime& runtime, const core::Instance& instance,
                                          OfficialInstallerRun run, const GameEndpoints& endpoints) {
    run.minecraft = instance.minecraft;
    run.loader = instance.loader;
    const std::filesystem::path record_path = run.instance_folder / kLoaderRecordName;
    const core::CancelFlag& cancel = run.operation->cancel_flag;

    const json profile = PELLIX_TRY(read_installer_entry(run.installer, "install_profile.json"));
    if (profile.is_object() && profile.contains("versionInfo"))
        return install_legacy_loader(run.data_folder, instance, run.installer, profile, record_path,
                                     endpoints, cancel);

    const auto minecraft = profile.is_object() ? profile.find("minecraft") : profile.end();
    if (!profile.is_object() || minecraft == profile.end() || !minecraft->is_string() ||
        minecraft->get<std::string>() != instance.minecraft)
        return std::unexpected(
            core::BackendError("loader", "Installer targets a different Minecraft version"));
    const auto document = profile.find("json");
    if (document == profile.end() || !document->is_string())
        return std::unexpected(
            core::BackendError("loader_unsupported", "Legacy installer schema is not supported"));
    json loader_profile = PELLIX_TRY(read_installer_entry(run.installer, document->get<std::string>()));
    PELLIX_TRY(check_installer_processors(profile));

    LoaderRecord record;
    record.files = PELLIX_TRY(run_official_installer(runtime, run));
    record.loader = instance.loader;
    record.minecraft = instance.minecraft;
    record.loader_version = instance.loader_version;
    record.profile = loader_profile;
    PELLIX_TRY(write_loader_record(record_path, record));
    if (cancel.is_set()) return std::unexpected(core::cancelled_error());
    return loader_profile;
}

}  // namespace pellix::game::loaders

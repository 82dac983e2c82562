#include "game/prepare.h"

#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/files.h"
#include "core/instance_registry.h"
#include "core/json_members.h"
#include "core/operation_progress.h"
#include "core/paths.h"
#include "core/tasks.h"
#include "game/assets.h"
#include "game/libraries.h"
#include "game/loader_catalog.h"
#include "game/version_metadata.h"
#include "net/archive.h"
#include "net/cancellable.h"
#include "net/shared_clients.h"

namespace pellix::game {

namespace fs = std::filesystem;
using core::json_member;
using nlohmann::json;

namespace {

// The result of a blocking task. A task that crashed is an error of `code` with the failure's text.
template <class T>
core::Result<T> await_task(std::future<core::Result<T>> task, std::string_view code) {
    try {
        return task.get();
    } catch (const std::exception& failure) {
        return std::unexpected(core::BackendError(code, failure.what()));
    } catch (...) {
        return std::unexpected(core::BackendError(code, "Blocking task failed"));
    }
}

core::Result<json> read_metadata_file(const fs::path& path) {
    const std::string bytes = PELLIX_TRY(core::read_json_limited(path));
    return parse_metadata_json(bytes);
}

// Step B: the stored receipt, when it is still good. None when there is none or it must be rebuilt.
// `recorded_folder` is the folder the receipt names for the instance: the instance folder itself,
// or under a transaction the live folder whose staging copy `instance_folder` is (the commit
// writes the receipt with the live folder's name). Its files are checked where they are now.
core::Result<std::optional<Prepared>> trusted_receipt(const fs::path& receipt_path, const fs::path& cache,
                                                      const fs::path& instance_folder,
                                                      const fs::path& recorded_folder,
                                                      const PreparationServices& services,
                                                      const core::CancelFlag& cancel) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(receipt_path, error);
    if (!fs::exists(status) || fs::is_directory(status)) return std::nullopt;
    // A link is refused by the safe read below; an unreadable receipt is an error, not rebuilt over.
    const std::string bytes = PELLIX_TRY(core::read_json_limited(receipt_path));
    Prepared stored = PELLIX_TRY(deserialize_prepared(bytes));
    if (recorded_folder != instance_folder)
        stored = relocate_prepared(std::move(stored), recorded_folder, instance_folder);

    auto task = services.downloads.runtime.blocking.spawn(
        [stored, cache, instance_folder, facts = services.facts, cancel, verify = services.verify] {
            return stored_receipt_reusable(stored, cache, instance_folder, facts, cancel, verify);
        });
    if (!PELLIX_TRY(await_task(std::move(task), "verification"))) return std::nullopt;
    return stored;
}

// Step C2: the manifest's entry for the game version, the request dropped on cancel.
core::Result<json> manifest_entry(core::Backend& backend, const core::Instance& instance,
                                  const PreparationServices& services, const core::CancelFlag& cancel) {
    const json manifest = PELLIX_TRY(
        net::run_cancellable(cancel, services.downloads.runtime.workers,
                             [clients = net::http_clients_of(backend), data = backend.data_dir,
                              endpoints = services.endpoints](const core::CancelFlag& abandoned) {
                                 return fetch_version_manifest(clients, data, endpoints, abandoned);
                             }));
    const json* entry = find_manifest_version(json_member(manifest, "versions"), instance.minecraft);
    if (entry == nullptr)
        return std::unexpected(
            core::BackendError(core::codes::kMinecraftVersion, "Minecraft version not found"));
    return *entry;
}

// Step C5 for Fabric and Quilt: the loader's profile for the game version, merged onto it.
core::Result<json> merge_meta_profile(core::Backend& backend, const core::Instance& instance,
                                      const json& version, const PreparationServices& services,
                                      const core::CancelFlag& cancel) {
    if (!instance.loader_version)
        return std::unexpected(core::BackendError(core::codes::kLoader, "Missing loader version"));
    const std::string base = instance.loader == "fabric" ? services.endpoints.fabric_meta_base()
                                                         : services.endpoints.quilt_meta_base();
    const json profile = PELLIX_TRY(
        net::run_cancellable(cancel, services.downloads.runtime.workers,
                             [clients = net::http_clients_of(backend),
                              url = loader_profile_url(base, instance.minecraft, *instance.loader_version)](
                                 const core::CancelFlag& abandoned) {
                                 return net::fetch_metadata_json(clients, url, abandoned);
                             }));
    const json* parent = json_member(profile, "inheritsFrom");
    if (parent != nullptr && parent->is_string() && parent->get<std::string>() != instance.minecraft)
        return std::unexpected(
            core::BackendError(core::codes::kLoader, "Loader profile targets a different Minecraft version"));
    return merge_version_json(version, profile);
}

// Step C5: the version document with the instance's loader merged in.
core::Result<json> apply_loader(core::Backend& backend, const core::Instance& instance, const json& version,
                                const DownloadArtifact& client,
                                const std::shared_ptr<core::OperationContext>& context, bool repair,
                                const PreparationServices& services) {
    const std::string& loader = instance.loader;
    if (loader == "vanilla") return version;
    if (loader == "fabric" || loader == "quilt")
        return merge_meta_profile(backend, instance, version, services, context->cancel_flag);
    if (loader == "forge" || loader == "neoforge") {
        const loaders::LoaderInstallServices install{.downloads = services.downloads,
                                                     .endpoints = services.endpoints,
                                                     .ensure_java = services.ensure_java,
                                                     .environment = services.installer_environment,
                                                     .verify = services.verify,
                                                     .time_limit = services.installer_time_limit};
        const json profile =
            PELLIX_TRY(loaders::install_loader(backend, instance, version, client, context, repair, install));
        return merge_version_json(version, profile);
    }
    return std::unexpected(core::BackendError(core::codes::kLoaderUnsupported, "Unknown mod loader"));
}

// Takes the SHA-256 digests a download batch streamed into `known`. A target the batch took as it
// was drops an older digest, and a target the batch lists twice keeps none (which of its downloads
// was renamed last is not known): those files are hashed from disk for the receipt.
void note_streamed_digests(const std::vector<fs::path>& targets, net::StreamedSha256 digests,
                           KnownSha256& known) {
    std::unordered_map<std::string_view, std::size_t> listed;
    listed.reserve(targets.size());
    for (const fs::path& target : targets)
        ++listed[target.native()];
    for (std::size_t i = 0; i < targets.size() && i < digests.size(); ++i) {
        const std::string& key = targets[i].native();
        if (digests[i] && listed[key] == 1)
            known.insert_or_assign(key, std::move(*digests[i]));
        else
            known.erase(key);
    }
}

// Step C9: a side file with the SHA-256 of every download that came without a checksum. A digest
// taken while the file streamed in serves as it is; any other file is hashed from disk.
core::Result<void> write_side_files(const std::vector<fs::path>& unchecked, const KnownSha256& streamed,
                                    core::Runtime& runtime, const core::CancelFlag& cancel) {
    for (const fs::path& path : unchecked) {
        PELLIX_TRY(cancel.check());
        std::string digest;
        if (const auto known = streamed.find(path.native()); known != streamed.end())
            digest = known->second;
        else
            digest = PELLIX_TRY(await_task(hash_receipt_file_task(runtime, path, cancel), "hash"));
        PELLIX_TRY(write_file_checked(checksum_side_path(path), digest));
    }
    return {};
}

// Step C10: every native archive unpacked into the natives folder, which is not emptied first.
core::Result<void> unpack_natives(const std::vector<NativeArchive>& archives, const fs::path& natives,
                                  core::Runtime& runtime, const core::CancelFlag& cancel) {
    PELLIX_TRY(core::open_dir_no_follow(natives, true));
    for (const NativeArchive& archive : archives) {
        PELLIX_TRY(cancel.check());
        auto task = runtime.blocking.spawn([archive, natives, cancel, &blocking = runtime.blocking] {
            return net::expand_archive(archive.path, natives, cancel, blocking, net::kArchiveLimits,
                                       archive.exclude);
        });
        PELLIX_TRY(await_task(std::move(task), "natives"));
    }
    return {};
}

}  // namespace

std::string loader_profile_url(std::string_view meta_base, std::string_view minecraft,
                               std::string_view loader_version) {
    return std::string(meta_base) + "/versions/loader/" + percent_encode_path_segment(minecraft) + "/" +
           percent_encode_path_segment(loader_version) + "/profile/json";
}

core::Result<Prepared> prepare_version(core::Backend& backend, const core::Instance& instance,
                                       const std::shared_ptr<core::OperationContext>& context, bool repair,
                                       const PreparationServices& services) {
    const core::CancelFlag& cancel = context->cancel_flag;
    core::Runtime& runtime = services.downloads.runtime;
    const core::OperationProgress progress = core::progress_of(context);
    // The digests of the files downloaded here, so that the receipt need not read them again.
    KnownSha256 streamed;
    auto download = [&](std::string_view stage, std::vector<DownloadArtifact> batch) -> core::Result<void> {
        const std::vector<fs::path> targets = collect_artifact_paths(batch);
        auto digests = PELLIX_TRY(net::run_download_manifest_sha256(backend, services.downloads, progress,
                                                                    stage, std::move(batch)));
        note_streamed_digests(targets, std::move(digests), streamed);
        return {};
    };

    // A. Start.
    PELLIX_TRY(cancel.check());
    core::emit_progress(*context, "minecraft", "running", instance.minecraft);
    if (services.verify_pack_files)
        PELLIX_TRY(services.verify_pack_files(backend, instance, context, repair));
    const fs::path instance_folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));
    const fs::path receipt_path = instance_folder / "runtime.json";
    const fs::path cache = backend.data_dir / "cache";
    // Where runtime.json says the instance is: under a transaction the live folder, which the
    // staging copy becomes at commit.
    const fs::path recorded_folder =
        core::resolve_live_instance_dir(backend, instance.id).value_or(instance_folder);

    // B. The stored receipt.
    if (!repair) {
        auto stored = PELLIX_TRY(
            trusted_receipt(receipt_path, cache, instance_folder, recorded_folder, services, cancel));
        if (stored) return std::move(*stored);
    }

    // C. Rebuild: the version manifest and the version JSON.
    PELLIX_TRY(cancel.check());
    const json entry = PELLIX_TRY(manifest_entry(backend, instance, services, cancel));
    const fs::path version_path =
        PELLIX_TRY(core::validate_relative_path(cache / "versions", instance.minecraft + ".json"));
    PELLIX_TRY(
        download("minecraft", {PELLIX_TRY(parse_download_entry(entry, version_path, services.endpoints))}));
    json version = PELLIX_TRY(read_metadata_file(version_path));
    const json* id = json_member(version, "id");
    if (id == nullptr || !id->is_string())
        return std::unexpected(core::BackendError(core::codes::kMetadata, "Minecraft metadata has no ID"));

    // The client jar, downloaded with the libraries.
    const fs::path client_path =
        PELLIX_TRY(core::validate_relative_path(cache / "versions", id->get<std::string>() + ".jar"));
    const json* downloads = json_member(version, "downloads");
    const json* client_entry = downloads != nullptr ? json_member(*downloads, "client") : nullptr;
    const DownloadArtifact client = PELLIX_TRY(parse_download_entry(
        client_entry != nullptr ? *client_entry : json(), client_path, services.endpoints));

    version = PELLIX_TRY(apply_loader(backend, instance, version, client, context, repair, services));

    // Libraries, native archives and the logging configuration.
    LibraryPlan plan;
    plan.downloads.push_back(client);
    plan.taken.insert(client.target);
    PELLIX_TRY(resolve_libraries(version, cache, plan, services.facts, services.endpoints));
    plan.classpath.push_back(client.target.string());
    const std::vector<fs::path> unchecked = collect_unchecked_paths(plan.downloads);
    std::vector<fs::path> files = collect_artifact_paths(plan.downloads);
    PELLIX_TRY(download("libraries", plan.downloads));
    PELLIX_TRY(write_side_files(unchecked, streamed, runtime, cancel));

    const fs::path natives = instance_folder / "natives";
    PELLIX_TRY(unpack_natives(plan.natives, natives, runtime, cancel));

    // Assets.
    const AssetIndexRef index_ref = PELLIX_TRY(resolve_asset_index(version, cache, services.endpoints));
    PELLIX_TRY(download("assets", {index_ref.artifact}));
    files.push_back(index_ref.file);
    PELLIX_TRY(list_files_recursive(natives, files));
    const json index = PELLIX_TRY(read_metadata_file(index_ref.file));
    std::vector<DownloadArtifact> objects =
        PELLIX_TRY(resolve_asset_objects(index, cache, services.endpoints));
    files = collect_artifact_paths(objects, std::move(files));
    PELLIX_TRY(download("assets", std::move(objects)));
    PELLIX_TRY(copy_virtual_assets(index, index_ref.name, cache, instance_folder, cancel));

    // The receipt.
    Prepared prepared;
    prepared.logging = PELLIX_TRY(logging_argument(version, cache));
    prepared.integrity = PELLIX_TRY(
        await_task(hash_receipt_list_task(runtime, files, cancel, std::move(streamed)), "verification"));
    // Each receipt measured its file after the last download, as the size list asks.
    prepared.files.reserve(prepared.integrity.size());
    for (const Receipt& receipt : prepared.integrity)
        prepared.files.emplace_back(receipt.path, receipt.size);
    prepared.platform = services.facts.name;
    prepared.java_major = loaders::required_java_major(version);
    prepared.metadata = std::move(version);
    prepared.classpath = std::move(plan.classpath);
    prepared.natives = natives.string();
    prepared.assets = (cache / "assets").string();
    prepared.asset_index = index_ref.name;
    PELLIX_TRY(
        write_prepared(receipt_path, recorded_folder == instance_folder
                                         ? prepared
                                         : relocate_prepared(prepared, instance_folder, recorded_folder)));
    PELLIX_TRY(cancel.check());
    return prepared;
}

}  // namespace pellix::game

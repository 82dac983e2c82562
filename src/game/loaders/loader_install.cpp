/*
 * Decides whether a recorded loader can be used again and otherwise fetches and installs it.
 * install_loader tries the record first, then gets the installer's checksum, downloads the
 * installer together with the client jar, and hands a filled OfficialInstallerRun to
 * install_from_installer. That function reads the profile inside the archive and either unpacks a
 * legacy installer or runs an official one and writes the record. One cancel flag, held by the
 * shared operation, goes through all these steps.
 */
#include "game/loaders/loader_install.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/instance_registry.h"
#include "core/operation_progress.h"
#include "core/paths.h"
#include "game/loaders/installer_archive.h"
#include "game/loaders/installer_source.h"
#include "game/loaders/legacy_installer.h"
#include "game/loaders/loader_record.h"
#include "net/cancellable.h"
#include "net/http_body.h"
#include "net/shared_clients.h"
#include "net/url_policy.h"
#include "net/verify_files.h"

namespace pellix::game::loaders {

using nlohmann::json;

core::Result<json> install_from_installer(core::Runtime& runtime, const core::Instance& instance,
                                          OfficialInstallerRun run, const GameEndpoints& endpoints) {
    // The identity fields are overwritten from the instance, so the staging layout, the progress
    // text and the log name agree with the record written later. The caller still has to fill in
    // the paths, the operation and the Java provider.
    run.instance_id = instance.id;
    run.minecraft = instance.minecraft;
    run.loader = instance.loader;
    const std::filesystem::path record_path = run.instance_folder / kLoaderRecordName;
    const core::CancelFlag& cancel = run.operation->cancel_flag;

    const json profile = PELLIX_TRY(read_installer_entry(run.installer, "install_profile.json"));
    // This test comes before the `minecraft` check below because the legacy path checks the game
    // version itself.
    if (profile.is_object() && profile.contains("versionInfo"))
        return install_legacy_loader(run.data_folder, instance, run.installer, profile, record_path,
                                     endpoints, cancel);

    // On a value that is not an object the iterator is set to end, and the condition below tests
    // is_object first, so it is not used in that case.
    const auto minecraft = profile.is_object() ? profile.find("minecraft") : profile.end();
    if (!profile.is_object() || minecraft == profile.end() || !minecraft->is_string() ||
        minecraft->get<std::string>() != instance.minecraft)
        return std::unexpected(
            core::BackendError(core::codes::kLoader, "Installer targets a different Minecraft version"));
    const auto document = profile.find("json");
    if (document == profile.end() || !document->is_string())
        return std::unexpected(
            core::BackendError(core::codes::kLoaderUnsupported, "Legacy installer schema is not supported"));
    // The loader's version document and the processor list are both checked before the run, so a
    // bad archive fails before Java is provisioned or a staging folder is made.
    json loader_profile = PELLIX_TRY(read_installer_entry(run.installer, document->get<std::string>()));
    PELLIX_TRY(check_installer_processors(profile));

    std::vector<Receipt> files = PELLIX_TRY(run_official_installer(runtime, run));
    // The record is written only after the run has returned its receipts, so a failed run leaves
    // the earlier loader.json as it was.
    PELLIX_TRY(write_loader_record(record_path,
                                   installed_loader_record(instance, std::move(files), loader_profile)));
    PELLIX_TRY(cancel.check());
    return loader_profile;
}

namespace {

// The installer's published SHA-1, requested through public_client; the request is dropped when the
// operation is cancelled.
core::Result<std::string> fetch_installer_checksum(core::Backend& backend, core::Runtime& runtime,
                                                   const std::string& url, const core::CancelFlag& cancel) {
    PELLIX_TRY(cancel.check());
    auto parsed = net::Url::parse(url);
    if (!parsed) return std::unexpected(core::BackendError(core::codes::kUnsafeUrl, "Invalid installer URL"));
    // The object checked here is the one moved into the request, so the text is not parsed a
    // second time between the check and the use.
    PELLIX_TRY(net::check_public_https_url(*parsed));

    const net::HttpClient client = net::http_clients_of(backend).public_client;
    net::HttpRequest get;
    get.url = std::move(*parsed);
    // The task owns its client and request and refers to nothing on this stack, so it can go on
    // after a cancel has ended the wait. It gets its own flag, `abandoned`, which is what stops
    // the request then.
    auto response = PELLIX_TRY(net::run_cancellable(
        cancel, runtime.workers,
        [client,
         request = std::move(get)](const core::CancelFlag& abandoned) mutable -> core::Result<net::Response> {
            request.cancel = abandoned;
            return net::read_body_limited(client, request, kInstallerChecksumLimit);
        }));
    const int status = response.head.status;
    // Status 404 ends here as a network error, so an error page is not parsed as a checksum.
    if (status >= 400 && status <= 599)
        return std::unexpected(
            net::map_http_error({fmt::format("The requested URL returned error: {}", status), {}}));
    return parse_installer_checksum(response.body.value_or(std::string()));
}

}  // namespace

// Receipts and roots are taken by value, so the blocking task that calls the verifier works on
// data of its own.
FileListVerifier recorded_file_verifier() {
    return [](std::vector<Receipt> receipts, std::vector<std::filesystem::path> roots,
              const core::CancelFlag& cancel) { return net::verify_file_list(receipts, roots, cancel); };
}

core::Result<json> install_loader(core::Backend& backend, const core::Instance& instance,
                                  const json& version_document, const DownloadArtifact& client,
                                  const std::shared_ptr<core::OperationContext>& operation, bool repair,
                                  const LoaderInstallServices& services) {
    core::Runtime& runtime = services.downloads.runtime;
    const core::CancelFlag& cancel = operation->cancel_flag;
    const std::filesystem::path cache = backend.data_dir / "cache";
    const std::filesystem::path instance_folder =
        PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));

    if (!repair) {
        // An empty answer means install afresh, but an error, such as a record that is not valid
        // JSON, ends the installation here. A repair does not read the record and so gets past a
        // damaged one.
        auto reused =
            PELLIX_TRY(reusable_loader_profile(runtime, instance_folder / kLoaderRecordName, instance,
                                               cache / "libraries", cancel, services.verify));
        if (reused) return std::move(*reused);
    }

    // The version text is checked before it goes into the installer's URLs and cache name.
    const std::string loader_version = PELLIX_TRY(check_loader_version(instance.loader_version));
    const InstallerSource source =
        PELLIX_TRY(installer_source(instance.loader, instance.minecraft, loader_version, services.endpoints));
    const std::string sha1 =
        PELLIX_TRY(fetch_installer_checksum(backend, runtime, source.checksum_url, cancel));
    // The cache name is joined through the relative path check, which keeps the installer below
    // `cache/loaders`.
    const std::filesystem::path installer =
        PELLIX_TRY(core::validate_relative_path(cache / "loaders", source.cache_name));

    // The client jar travels in the same batch because the official run copies it into its staging
    // folder, so both files must be in place before install_from_installer starts.
    std::vector<DownloadArtifact> batch{
        DownloadArtifact{std::nullopt, source.url, installer, core::Checksum{sha1, "sha1"}}, client};
    PELLIX_TRY(net::run_download_manifest(backend, services.downloads, core::progress_of(operation), "loader",
                                          std::move(batch)));

    OfficialInstallerRun run;
    run.data_folder = backend.data_dir;
    run.instance_folder = instance_folder;
    run.installer = installer;
    run.client_jar = client.target;
    run.version_document = version_document;
    run.operation = operation;
    run.ensure_java = services.ensure_java;
    run.environment = services.environment;
    run.time_limit = services.time_limit;
    return install_from_installer(runtime, instance, std::move(run), services.endpoints);
}

}  // namespace pellix::game::loaders

/*
 * Installs one Modrinth pack version as a fixed run of named stages: look up the version, download
 * the archive, read its index, fetch the files into a staging folder, apply overrides, write
 * metadata, then rename staging to the instance folder. Each stage leaves in the run's fields what
 * later ones read, so their order matters. The first error ends the run and carries the name of a
 * stage. Cleanup follows success and failure alike, and the last function here turns the install
 * error into a backend error for its caller.
 */
#include "modpacks/modrinth_installer.h"

#include <array>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/ascii.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/operation_progress.h"
#include "core/paths.h"
#include "core/tasks.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "modpacks/mrpack_index.h"
#include "modpacks/mrpack_inspection.h"
#include "modpacks/override_expansion.h"
#include "modpacks/pack_metadata.h"
#include "modpacks/work_folders.h"
#include "net/cancellable.h"
#include "net/http_body.h"
#include "net/shared_clients.h"
#include "net/url.h"
#include "net/url_policy.h"
#include "net/zip_reader.h"
#include "platform/fs.h"

namespace pellix::modpacks {

namespace {

namespace fs = std::filesystem;

// Keeps folder names within the usual 255-byte limit: with two 96-byte ids and a 36-character
// UUID, the staging name takes 1 + 96 + 1 + 96 + 1 + 36 + 8 = 239 bytes.
constexpr std::size_t kMaxIdBytes = 96;

// Ids become part of a request address and of folder names. Dots, slashes and percent signs are
// refused, so "../x" fails at its first character and an id cannot add a path segment.
bool is_pack_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdBytes) return false;
    for (char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_'))
            return false;
    return true;
}

// The publisher checksum to verify: SHA-512 when given, else SHA-1.
InstallResult<core::Checksum> choose_checksum(const std::map<std::string, std::string>& hashes,
                                              std::string_view stage) {
    core::Checksum checksum;
    // A SHA-512 that is present but malformed fails the parse below; there is no falling back to a
    // SHA-1 listed beside it.
    if (const auto sha512 = hashes.find("sha512"); sha512 != hashes.end()) {
        checksum = {sha512->second, "sha512"};
    } else if (const auto sha1 = hashes.find("sha1"); sha1 != hashes.end()) {
        checksum = {sha1->second, "sha1"};
    } else {
        return std::unexpected(new_install_error(stage, "No supported checksum supplied"));
    }
    // Parsing only tests the digest. The publisher's spelling is returned as it was, upper case
    // included, which is why download_files lowers it before keeping it.
    if (auto parsed = core::parse_checksum(checksum.hex, checksum.algorithm); !parsed)
        return std::unexpected(new_install_error(stage, parsed.error().message));
    return checksum;
}

// A failed download as the installer reports it: a checksum mismatch under "verify_hashes" with
// both digests, everything else under the stage that ran it.
InstallErrorDetails download_error(std::string_view stage, const core::BackendError& failure) {
    // Both the code and a recorded actual digest are needed for the "verify_hashes" form. A
    // checksum failure without that context keeps the stage passed in.
    if (failure.code == core::codes::kChecksum && failure.context &&
        failure.context->contains("actual_hash")) {
        InstallErrorDetails error =
            new_install_error(kVerifyHashesStage, "Downloaded file checksum mismatch");
        error.expected_hash = failure.context->value("expected_hash", "");
        error.actual_hash = failure.context->value("actual_hash", "");
        return error;
    }
    return install_error_from_error(stage, failure);
}

InstallResult<std::string> read_index_text(net::ZipReader& reader, std::string_view stage) {
    std::string text;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        auto got = reader.read(buffer);
        if (!got) return std::unexpected(install_error_from_error(stage, got.error()));
        if (*got == 0) break;
        // Stops at one byte over the limit, so an oversized index stays distinguishable from one
        // that exactly fills it. The subtraction cannot wrap, because the loop ends as soon as the
        // text exceeds the limit.
        text.append(buffer.data(), std::min(*got, kMaxIndexBytes + 1 - text.size()));
        if (text.size() > kMaxIndexBytes) break;
    }
    // The lossy conversion changes only invalid sequences, so any difference means the text was
    // not UTF-8.
    if (core::utf8_lossy(text) != text)
        return std::unexpected(install_error_from_io_error(
            stage,
            platform::IoError::custom(platform::IoKind::invalid_data, "stream did not contain valid UTF-8")));
    return text;
}

// The state of a single install. It keeps references to the services, request and tracking, so all
// three must outlive it, and run is meant to be called once, since the stages fill the fields as
// they go.
class InstallerRun {
  public:
    InstallerRun(const InstallerServices& services, const InstallRequest& request, InstallTracking& tracking)
        : services_(services), request_(request), tracking_(tracking) {
        if (tracking.context) cancel_ = tracking.context->cancel_flag;
    }

    // The outcome is fixed before cleanup starts, so trouble while removing folders cannot replace
    // the install's own result.
    InstallResult<void> run() {
        auto result = stages();
        cleanup(!result.has_value());
        return result;
    }

  private:
    // The dereference relies on the constructor, which fills cancel_ under the same condition.
    // Without a task the result is null and the cancellation checks pass.
    const core::CancelFlag* cancel() const { return tracking_.context ? &*cancel_ : nullptr; }
    InstallProgress& progress() const { return tracking_.progress; }

    void report() {
        if (tracking_.reporter) tracking_.reporter(progress());
    }
    void log(std::string_view line) const {
        if (services_.log) services_.log(line);
    }

    // Sets the stage in two places: the tracking label, which later errors are filed under, and
    // the progress record. It also clears the file, so a caller that wants one shown must set it
    // afterwards and report again, as settle does.
    void begin(std::string_view stage, double percent) {
        tracking_.current_stage = std::string(stage);
        progress().stage = std::string(stage);
        progress().status = "running";
        progress().percent = percent;
        progress().file.clear();
        log(fmt::format("[install][{}] starting", stage));
        report();
    }
    // Cancellation is checked before success is logged, so a cancel that arrives during a stage
    // fails the install at that stage's end even if the work itself was done.
    InstallResult<void> finish() {
        PELLIX_TRY(check_install_cancelled(cancel()));
        log(fmt::format("[install][{}] success", tracking_.current_stage));
        return {};
    }
    const std::string& stage() const { return tracking_.current_stage; }

    // The engine's side of the operation: the task's flag and counters, its own reports going to the
    // task as the current stage with the file's name.
    core::OperationProgress operation() const {
        core::OperationProgress out;
        if (!tracking_.context) return out;
        out.cancel = tracking_.context->cancel_flag;
        // This pointer addresses the counters but shares ownership of the whole context, so the
        // context lives as long as the engine holds its counters. The report callback below keeps
        // it alive in the same way.
        out.counters = std::shared_ptr<core::ProgressCounters>(tracking_.context, tracking_.context.get());
        out.report = [context = tracking_.context](std::string_view stage, std::string_view status,
                                                   std::string_view file) {
            core::emit_progress(*context, stage, status, file);
        };
        return out;
    }

    // Runs the stages in order, and each PELLIX_TRY returns the first error at once. Folders made
    // up to that point stay recorded in package_ and staging_ for cleanup to find.
    InstallResult<void> stages() {
        PELLIX_TRY(check_install_cancelled(cancel()));
        begin("fetch_version", 0);
        const VersionFile file = PELLIX_TRY(fetch_version());
        PELLIX_TRY(finish());

        begin("download_mrpack", 2);
        PELLIX_TRY(download_mrpack(file));
        PELLIX_TRY(finish());

        begin("read_index", 5);
        PELLIX_TRY(read_index());
        PELLIX_TRY(finish());

        begin("prepare_instance", 7);
        // An installed version needs no downloads, so the counters jump to their totals, 12 of 12
        // for a pack of twelve files. No staging folder was made on this path, and the final
        // rename is skipped.
        if (PELLIX_TRY(prepare_instance())) {
            progress().completed = progress().total;
            progress().downloaded = progress().bytes_total;
            PELLIX_TRY(finish());
            begin("finalize", 98);
            PELLIX_TRY(finish());
            return {};
        }
        PELLIX_TRY(finish());

        PELLIX_TRY(download_files());

        std::vector<std::string> overridden;
        begin("apply_overrides", 90);
        // Overrides go on after the downloads, and the client's own after the general ones, so the
        // more specific file has the last word on a shared path. Both calls note the names they
        // wrote in the same list.
        PELLIX_TRY(
            extract_archive_prefix(archive_, *staging_, kOverridesPrefix, stage(), cancel(), &overridden));
        PELLIX_TRY(finish());
        begin("apply_client_overrides", 94);
        PELLIX_TRY(extract_archive_prefix(archive_, *staging_, kClientOverridesPrefix, stage(), cancel(),
                                          &overridden));
        PELLIX_TRY(finish());
        // A downloaded file that an override replaced must be read again for its digest.
        for (const std::string& name : overridden)
            verified_.erase(name);

        begin("write_instance_metadata", 97);
        // The path recorded is the final folder although the files still sit in staging; the
        // rename below makes it true.
        PackInstanceMetadata metadata{.dependencies = index_.dependencies,
                                      .instance_path = core::utf8_lossy(instance_folder().string()),
                                      .name = request_.name,
                                      .pack_name = index_.name,
                                      .pack_version = index_.version_id,
                                      .project_id = request_.project_id,
                                      .version_id = request_.version_id};
        PELLIX_TRY(write_pack_metadata(*staging_, metadata, index_text_, stage(), cancel(), verified_));
        PELLIX_TRY(finish());

        begin("finalize", 98);
        // Staging and the final folder have the same parent, so this is a rename within one
        // directory. Until it succeeds nothing of this install stands under the final name.
        if (auto renamed = core::rename_checked(*staging_, instance_folder()); !renamed)
            return std::unexpected(
                with_error_path(install_error_from_io_error(stage(), renamed.error()), instance_folder()));
        // The old name no longer exists, so it is dropped from what cleanup would remove.
        staging_.reset();
        // The folder is in place and complete: a cancel arriving now no longer undoes the install.
        log(fmt::format("[install][{}] success", stage()));
        return {};
    }

    // Ids may contain hyphens, so "a-b" with "c" and "a" with "b-c" give the same name. The name
    // alone does not identify a pack, and prepare_instance hands both ids to check_installed_pack.
    // install_modrinth_version builds the same path again, so change the two together.
    fs::path instance_folder() const {
        return request_.root / (request_.project_id + "-" + request_.version_id);
    }

    InstallResult<VersionFile> fetch_version() {
        if (!is_pack_id(request_.project_id) || !is_pack_id(request_.version_id))
            return std::unexpected(new_install_error(stage(), "Invalid project or version ID"));
        const std::string url = services_.modrinth_api + "version/" + request_.version_id;
        const std::string body = PELLIX_TRY(get_json(url));
        auto version = read_modrinth_version(body);
        if (!version)
            return std::unexpected(with_error_url(install_error_from_error(stage(), version.error()), url));
        // The lookup uses the version id alone. Without this comparison the folder name and
        // metadata could pair one project with another project's version.
        if (version->project_id != request_.project_id)
            return std::unexpected(
                with_error_url(new_install_error(stage(), "Version belongs to a different project"), url));
        const VersionFile* chosen = select_mrpack_file(version->files);
        if (chosen == nullptr)
            return std::unexpected(new_install_error(stage(), "Version has no .mrpack file"));
        // Returned as a copy, since the pointer leads into the version record, which ends with
        // this function.
        return *chosen;
    }

    // A metadata GET: public HTTPS only, a status from 400 on is a failure, at most 16 MiB of body;
    // the wait watches the cancel flag every 150 ms.
    InstallResult<std::string> get_json(const std::string& url) {
        const auto parsed = net::Url::parse(url);
        if (!parsed) return std::unexpected(new_install_error(stage(), "Invalid request URL"));
        if (auto allowed = net::check_public_https_url(*parsed); !allowed)
            return std::unexpected(new_install_error(stage(), allowed.error().message));
        const core::CancelFlag flag = cancel() != nullptr ? *cancel() : core::CancelFlag();
        net::HttpRequest request;
        request.url = *parsed;
        auto response = net::run_cancellable(
            flag, services_.downloads.runtime.workers,
            // The clients are shared by copy, so an abandoned request owns what it still uses.
            [client = net::http_clients_of(services_.backend).public_client,
             request = std::move(request)](const core::CancelFlag& abandoned) mutable {
                // The request watches the flag passed in by run_cancellable, so it can be stopped
                // once the waiting side has given up on it.
                request.cancel = abandoned;
                return net::read_body_limited(client, request, net::kJsonBodyLimit);
            });
        if (!response) return std::unexpected(install_error_from_error(stage(), response.error()));
        if (response->head.status >= 400 && response->head.status <= 599)
            return std::unexpected(install_error_from_error(
                stage(), core::BackendError(core::codes::kNetwork,
                                            fmt::format("HTTP status {} for {}", response->head.status,
                                                        parsed->display()))));
        // A reply without a body becomes empty text, which is left to the version reader to judge.
        return response->body.value_or("");
    }

    InstallResult<void> download_mrpack(const VersionFile& file) {
        if (auto made = core::create_dir_safe(request_.root); !made)
            return std::unexpected(install_error_from_io_error(stage(), made.error()));
        const fs::path package = request_.root / (".modrinth-package-" + core::new_uuid_v4());
        if (auto made = make_dir_checked(package); !made)
            return std::unexpected(install_error_from_io_error(stage(), made.error()));
        // Recorded only once the folder exists and before the next step that can fail, so cleanup
        // removes it on every later way out and never touches a folder this run did not make.
        package_ = package;

        const core::Checksum checksum = PELLIX_TRY(choose_checksum(file.hashes, stage()));
        const fs::path archive = package / "input.mrpack";
        const net::DownloadArtifact artifact{
            .size = file.size, .url = file.url, .target = archive, .checksum = checksum};
        if (auto downloaded = net::download_artifact(services_.backend, services_.downloads, artifact,
                                                     operation(), stage());
            !downloaded)
            return std::unexpected(with_error_url(download_error(stage(), downloaded.error()), file.url));
        // A bad archive is filed under "read_index" although that stage has not begun, so the
        // error's stage can differ from the tracking label.
        if (auto inspected = inspect_mrpack_archive(archive); !inspected)
            return std::unexpected(new_install_error("read_index", inspected.error().message));
        // read_index dereferences this path without a test, so it must follow a successful call of
        // this method.
        archive_path_ = archive;
        return {};
    }

    InstallResult<void> read_index() {
        auto opened = core::open_file_checked(*archive_path_);
        if (!opened) return std::unexpected(install_error_from_io_error(stage(), opened.error()));
        // Kept open beyond this stage, because both override stages read from the same descriptor.
        archive_ = std::move(*opened);
        auto reader = net::ZipReader::open(archive_);
        if (!reader) return std::unexpected(install_error_from_error(stage(), reader.error()));
        for (;;) {
            auto header = reader->next();
            if (!header) return std::unexpected(install_error_from_error(stage(), header.error()));
            if (*header == nullptr)
                return std::unexpected(new_install_error(stage(), "The archive has no modrinth.index.json"));
            // The first entry with this name wins, and entries after it are not looked at here.
            if ((*header)->name == kIndexEntryName) break;
        }
        index_text_ = PELLIX_TRY(read_index_text(*reader, stage()));
        auto index = read_mrpack_index(index_text_, DependenciesRule::optional);
        if (!index) return std::unexpected(install_error_from_error(stage(), index.error()));
        // The index must be in its field before the client files are collected: client_files_
        // holds pointers to its entries, so index_ must not be replaced or its file list changed
        // afterwards.
        index_ = std::move(*index);
        if (index_.game != "minecraft" || index_.format_version != 1)
            return std::unexpected(new_install_error(stage(), "Unsupported Modrinth index format or game"));
        client_files_ = collect_client_files(index_.files);
        progress().total = client_files_.size();
        std::uint64_t bytes = 0;
        for (const FileEntry* entry : client_files_) {
            // Compares with the room left instead of adding first, so the sum never wraps. If the
            // maximum were 255 and the sum 250, a size of 5 would pass and 6 would be refused.
            if (entry->file_size > std::numeric_limits<std::uint64_t>::max() - bytes)
                return std::unexpected(new_install_error(stage(), "Manifest size overflow"));
            bytes += entry->file_size;
        }
        progress().bytes_total = bytes;
        return {};
    }

    // True when the instance folder already holds this version.
    InstallResult<bool> prepare_instance() {
        if (auto made = core::create_dir_safe(request_.root); !made)
            return std::unexpected(
                with_error_path(install_error_from_io_error(stage(), made.error()), request_.root));
        const fs::path folder = instance_folder();
        const fs::path metadata = folder / kPackInstanceFile;
        if (auto info = platform::path_info(metadata, platform::FollowLinks::yes);
            info && info->kind == platform::EntryKind::regular) {
            // Metadata that the check does not accept for this project and version ends the
            // install with an error; the existing folder is left as it is.
            PELLIX_TRY(check_installed_pack(metadata, request_.project_id, request_.version_id, stage()));
            return true;
        }
        // Only "not found" lets the install go on. Links are not followed, so a dangling link
        // under this name counts as existing, and so does a lookup that fails for another reason,
        // such as denied access.
        if (auto info = platform::path_info(folder, platform::FollowLinks::no);
            info || info.error().kind != platform::IoKind::not_found)
            return std::unexpected(with_error_path(
                new_install_error(
                    stage(),
                    "Instance folder already exists without valid metadata; preserve it before retrying"),
                folder));
        // The UUID gives each run its own staging folder, so leftovers of an earlier attempt are
        // neither reused nor in the way.
        const fs::path staging = request_.root / ("." + request_.project_id + "-" + request_.version_id +
                                                  "-" + core::new_uuid_v4() + "-partial");
        if (auto made = make_dir_checked(staging); !made)
            return std::unexpected(
                with_error_path(install_error_from_io_error(stage(), made.error()), staging));
        staging_ = staging;
        return false;
    }

    // Every destination, address and checksum is checked before the first request; the files then
    // download in parallel, and each one that settles is reported in the order they settle.
    InstallResult<void> download_files() {
        std::mutex report_mutex;
        // A pack without client files never starts "download_files", so its percentage goes
        // straight from 7 to 90.
        if (client_files_.empty()) return {};
        PELLIX_TRY(check_install_cancelled(cancel()));
        begin("download_files", file_percent());
        std::vector<net::DownloadArtifact> manifest;
        manifest.reserve(client_files_.size());
        std::vector<fs::path> destinations;
        // The manifest, the destinations and client_files_ are filled in the same order, so the
        // index given to the observer's callbacks fits all three. Skipping an entry in one of them
        // would attach errors and progress to the wrong file.
        for (const FileEntry* entry : client_files_) {
            fs::path destination = PELLIX_TRY(check_pack_destination(*staging_, entry->path, stage()));
            if (entry->downloads.empty())
                return std::unexpected(
                    with_error_path(new_install_error(stage(), "Missing download URL"), destination));
            auto checksum = choose_checksum(entry->hashes, stage());
            if (!checksum)
                return std::unexpected(
                    with_error_url(with_error_path(checksum.error(), destination), entry->downloads.front()));
            // Only the first listed address is used. The destination is copied here and moved just
            // below, so these two steps cannot change places.
            manifest.push_back({.size = entry->file_size,
                                .url = entry->downloads.front(),
                                .target = destination,
                                .checksum = std::move(*checksum)});
            destinations.push_back(std::move(destination));
        }
        std::optional<std::size_t> failed_index;
        const net::ManifestObserver observer{
            .settled =
                [&](std::size_t index, std::uint64_t bytes) {
                    // Files settle in parallel, and the lock keeps one file's group of reports and
                    // counter changes from mixing with another's.
                    std::lock_guard lock(report_mutex);
                    settle(*client_files_[index], bytes);
                },
            .failed = [&](std::size_t index, const core::BackendError&) { failed_index = index; },
        };
        auto downloaded =
            net::run_download_manifest_observed(services_.backend, services_.downloads, operation(),
                                                "download_files", std::move(manifest), observer);
        std::lock_guard lock(report_mutex);
        if (downloaded) {
            // What was just proven against a SHA-512 need not be read again for the content list.
            for (const FileEntry* entry : client_files_)
                if (const auto sha512 = entry->hashes.find("sha512"); sha512 != entry->hashes.end())
                    verified_[entry->path] = core::ascii_lower(sha512->second);
            return {};
        }
        // The last settled file may have left the label at "verify_hashes", so it is put back
        // before the error takes its stage from it.
        tracking_.current_stage = "download_files";
        progress().stage = tracking_.current_stage;
        InstallErrorDetails error = download_error(stage(), downloaded.error());
        // A cancellation belongs to no single file and keeps its plain record, without path or
        // address.
        if (failed_index && error.stage != kCancelledStage) {
            error = with_error_path(std::move(error), destinations[*failed_index]);
            error = with_error_url(std::move(error), client_files_[*failed_index]->downloads.front());
        }
        return std::unexpected(std::move(error));
    }

    // Maps finished files onto 10 to 88 percent: 3 of 12 gives 10 + 78 * 3 / 12 = 29.5. A total of
    // zero is taken as 1 to avoid dividing by zero.
    double file_percent() const {
        const auto total = std::max<std::uint64_t>(progress().total, 1);
        return 10.0 + 78.0 * static_cast<double>(progress().completed) / static_cast<double>(total);
    }

    // The four reports and the lines of one settled file. The first "download_files" start of the
    // stage was made before the downloads began; every later file starts its own.
    void settle(const FileEntry& entry, std::uint64_t bytes) {
        // The caller must hold the report mutex. The percentage moves only here, at the start of a
        // later file, so with four files the first is counted while 10 percent is still shown, the
        // second starts at 29.5, and 68.5 stands until the overrides begin at 90.
        if (progress().completed > 0) begin("download_files", file_percent());
        progress().file = entry.path;
        report();
        log("[install][download_files] success");
        begin("verify_hashes", progress().percent);
        progress().completed += 1;
        progress().downloaded += bytes;
        // Set a second time because begin has just cleared it.
        progress().file = entry.path;
        report();
        log(fmt::format("[install][download_files] {}/{} complete", progress().completed, progress().total));
        log("[install][verify_hashes] success");
    }

    void cleanup(bool failed) {
        // The archive lies inside the package folder, so its descriptor is closed before that
        // folder is removed.
        archive_ = platform::UniqueFd();
        if (package_) (void)remove_work_folder(*package_);
        if (failed && staging_) {
            // A failed removal is logged and does not alter the install's error. The removal is
            // then run once more with its result ignored.
            if (auto removed = remove_work_folder(*staging_); !removed)
                log(fmt::format("[install][cleanup] {}: {}", core::utf8_lossy(staging_->string()),
                                removed.error().text));
            (void)remove_work_folder(*staging_);
        }
    }

    const InstallerServices& services_;
    const InstallRequest& request_;
    InstallTracking& tracking_;
    // A copy held by the run, so the pointer from cancel() stays valid for as long as the run
    // exists.
    std::optional<core::CancelFlag> cancel_;
    std::optional<fs::path> package_;
    std::optional<fs::path> staging_;
    std::optional<fs::path> archive_path_;
    platform::UniqueFd archive_;
    std::string index_text_;
    Index index_;
    std::vector<const FileEntry*> client_files_;
    // SHA-512 digests in lower case, keyed by index path, for downloads that were checked against
    // one. Files known only by SHA-1 are not entered, and overridden names are taken out before
    // the metadata is written.
    KnownDigests verified_;
};

}  // namespace

// Hands the full error record to the caller without sending a failure report;
// install_modrinth_pack adds that report itself.
InstallResult<fs::path> install_modrinth_version(const InstallerServices& services,
                                                 const InstallRequest& request, InstallTracking& tracking) {
    InstallerRun run(services, request, tracking);
    PELLIX_TRY(run.run());
    return request.root / (request.project_id + "-" + request.version_id);
}

core::Result<fs::path> install_modrinth_pack(const InstallerServices& services, const InstallRequest& request,
                                             const std::shared_ptr<core::OperationContext>& context,
                                             InstallReporter reporter) {
    InstallProgress progress = new_install_progress();
    std::string current_stage = progress.stage;
    InstallTracking tracking{.context = context,
                             .progress = progress,
                             .current_stage = current_stage,
                             .reporter = std::move(reporter)};
    auto installed = install_modrinth_version(services, request, tracking);
    if (installed) return std::move(*installed);
    const InstallErrorDetails& error = installed.error();
    report_install_failure(error, progress, tracking.reporter, services.log);
    // The error's own stage decides this, since a cancel can strike while any stage is current.
    const bool cancelled = error.stage == kCancelledStage;
    // Only stage and message survive into the backend error, as in "[read_index] Manifest size
    // overflow". Path, address, digests and causes appear in the failure line logged just before.
    return std::unexpected(core::BackendError(cancelled ? core::codes::kCancelled : "modpack",
                                              fmt::format("[{}] {}", error.stage, error.message)));
}

}  // namespace pellix::modpacks

/*
 * Finds or installs the Java runtime that an instance needs. ensure_java_runtime tries three
 * sources in order: the custom path, which is final either way; a runtime detected on the machine;
 * and, if settings allow, a download that is unpacked in a staging folder, probed there and only
 * then renamed into place. The detection can start early on a worker through EarlyJavaDetection,
 * whose shared State lets the probing thread wait until settle() names the major version. Network,
 * archive, progress and activity work goes through the callbacks of ProvisionServices, which
 * operation_provision_services binds to a backend and one operation.
 */
#include "java/java_provision.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/activity.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/json_members.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "core/uuid.h"
#include "net/archive.h"
#include "net/shared_clients.h"
#include "platform/durability.h"
#include "platform/fs.h"

namespace pellix::java {

namespace fs = std::filesystem;

namespace {

// Used for both the download manifest and the progress callback, so the two report under the same
// stage.
constexpr std::string_view kJavaStage = "java";

core::BackendError java_error(std::string_view message) {
    return core::BackendError(core::codes::kJava, message);
}

// A JSON member that is an object, or nothing.
const nlohmann::json* member_object(const nlohmann::json* value, const char* key) {
    // Null in gives null out, so calls can be nested: without a "binary" object, the lookup of
    // "package" inside it gives null too.
    if (value == nullptr || !value->is_object()) return nullptr;
    const auto found = value->find(key);
    if (found == value->end() || !found->is_object()) return nullptr;
    // Points into the caller's document, so it is valid only while that document lives unchanged.
    return &*found;
}

// Removes the staging folder when provisioning leaves, whatever the outcome; errors are ignored
// (after the rename into place nothing is there any more).
class StagingFolder {
  public:
    explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
    // A copy would remove the folder at the end of its own life, while the first object still uses
    // it.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder() {
        // The removal is made by name within the checked parent folder. If the path does not pass
        // the check, nothing is removed.
        auto parent = core::check_safe_path(path_, false);
        if (parent) (void)core::remove_tree_at(parent->folder, parent->name);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

bool is_regular_file_following_links(const fs::path& path) {
    const auto info = platform::path_info(path, platform::FollowLinks::yes);
    // A path whose information cannot be read, such as a missing one, counts as not regular.
    return info && info->kind == platform::EntryKind::regular;
}

// <entry>/bin/java for the first top-level entry of the staging folder that has one.
core::Result<fs::path> locate_runtime_executable(const fs::path& staging) {
    std::error_code error;
    fs::directory_iterator entries(staging, error);
    if (error)
        return std::unexpected(core::io_error_to_backend(platform::IoError::from_errno(error.value())));
    // A failed increment turns the iterator into the end iterator and sets error, so the loop
    // stops and the check behind it reports the failure. Directory order is unspecified, so
    // "first" means the first one the system lists.
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        const auto status = it->symlink_status(error);
        if (error) break;
        // symlink_status does not follow links, so a link to a folder is skipped like a plain
        // file.
        if (status.type() != fs::file_type::directory) continue;
        const fs::path executable = it->path() / "bin" / "java";
        // An entry without bin/java may leave a "not found" in error here. That does not end the
        // search, because the next increment sets error anew.
        if (fs::is_symlink(executable, error)) continue;
        if (is_regular_file_following_links(executable)) return executable;
    }
    if (error)
        return std::unexpected(core::io_error_to_backend(platform::IoError::from_errno(error.value())));
    return std::unexpected(java_error("Runtime archive has no Java executable"));
}

bool is_suitable(const JavaInstallation& installation, std::uint32_t major) {
    // The major version must match exactly: for 21, neither 17 nor 22 will do, and neither will a
    // 21 for another architecture.
    return installation.major == major && is_x64_architecture(installation.architecture);
}

core::Result<JavaInstallation> use_custom_java(JavaProvisioning& provisioning, const std::string& custom,
                                               std::uint32_t major, const core::CancelFlag& cancel) {
    // The digest check comes before the probe because probing already runs the executable. The
    // opened file is handed on, so the probe starts the same file that was hashed.
    const TrustedJava trusted = PELLIX_TRY(check_custom_java_trusted(provisioning.trust, custom));
    // A custom path may also point at a runtime below <data>/java; it then counts as managed.
    const bool managed = path_is_within(trusted.path, provisioning.data_dir / "java");
    const auto probed = PELLIX_TRY(
        probe_java_file(trusted.path, trusted.file, managed,
                        ProbeOptions{.time_limit = provisioning.probe_time_limit, .cancel = cancel}));
    if (is_suitable(probed, major)) return probed;
    return std::unexpected(core::BackendError(
        "java_incompatible",
        fmt::format(
            "Minecraft requires Java {} with matching system architecture; selected runtime is Java {} ({})",
            major, probed.major, probed.architecture)));
}

void report(JavaProvisioning& provisioning, std::uint32_t major) {
    if (provisioning.services.progress) provisioning.services.progress(std::to_string(major));
}

core::Result<JavaInstallation> download_runtime(JavaProvisioning& provisioning,
                                                const core::Instance& instance, std::uint32_t major,
                                                const core::CancelFlag& cancel) {
    ProvisionServices& services = provisioning.services;
    // ensure_java_runtime has reported once already. With the operation's services this second
    // report zeroes the counters again, just before the archive download starts counting.
    report(provisioning, major);
    const nlohmann::json answer =
        PELLIX_TRY(services.fetch_json(adoptium_runtime_url(*provisioning.endpoints, major), cancel));
    PELLIX_TRY(cancel.check());
    const RuntimePackage package = PELLIX_TRY(read_runtime_package(answer));

    // Names both the cached archive and the installed folder. The checksum in it gives a newer
    // build of the same major version its own folder beside the old one. It has passed
    // parse_checksum by now, before it becomes part of a path.
    const std::string name = fmt::format("{}-{}", major, package.checksum);
    const RuntimeArchive archive{.url = package.link,
                                 .target = provisioning.data_dir / "cache" / ("java-" + name + ".tar.gz"),
                                 .sha256 = package.checksum,
                                 .size = package.size};
    PELLIX_TRY(services.download(archive, cancel));

    // A rename works only within one file system; the staging and final folders both lie below
    // data_dir.
    const fs::path final_folder = provisioning.data_dir / "java" / name;
    PELLIX_TRY(core::create_dir_safe(provisioning.data_dir / "temp"));
    // The guard exists before the folder does, so a failure in creating, unpacking or probing is
    // cleaned up as well. The random name keeps two runs at the same time apart.
    const StagingFolder staging(provisioning.data_dir / "temp" / ("java-" + core::new_uuid_v4()));
    PELLIX_TRY(core::create_dir_safe(staging.path()));
    PELLIX_TRY(services.expand(archive.target, staging.path(), cancel));

    // The runtime is started once from the staging folder, so one that does not run, or has the
    // wrong major version, never gets the final name.
    const fs::path executable = PELLIX_TRY(locate_runtime_executable(staging.path()));
    const auto probed = PELLIX_TRY(probe_java(
        executable, true, ProbeOptions{.time_limit = provisioning.probe_time_limit, .cancel = std::nullopt}));
    if (probed.major != major) return std::unexpected(java_error("Downloaded runtime version mismatch"));
    // The probe above runs without the cancel flag, bounded only by its time limit, so a cancel
    // during it takes effect here, before anything is installed.
    PELLIX_TRY(cancel.check());

    std::error_code error;
    // symlink_status also reports a dangling link as existing. Whatever already has the final name
    // stays as it is, and the guard then discards the fresh copy.
    const bool exists = fs::exists(fs::symlink_status(final_folder, error));
    if (!exists) {
        PELLIX_TRY(core::create_dir_safe(provisioning.data_dir / "java"));
        // The unpacked files and folders reach the disk before the runtime gets its final name, so a
        // crash never leaves a folder under that name with files that were never written. One flush
        // of the file system serves the few hundred files of a runtime.
        const platform::UniqueFd unpacked = PELLIX_TRY(core::open_dir_no_follow(staging.path(), false));
        PELLIX_TRY(platform::sync_filesystem(unpacked));
        // From here the staging path is gone, and the guard's removal finds nothing to do.
        PELLIX_TRY(core::rename_checked(staging.path(), final_folder));
        // The new name itself on a best-effort basis: lost, it leaves only a staging folder that the
        // next start sweeps away, and provisioning runs again when the runtime is next needed.
        if (auto runtimes = core::open_dir_no_follow(provisioning.data_dir / "java", false))
            (void)platform::sync_file(*runtimes);
    }

    // path_is_within compares names without resolving links, so links in the data folder are
    // resolved first. If that fails, the plain path has to serve.
    fs::path root = fs::canonical(final_folder, error);
    if (error) root = final_folder;
    // Detection finds the runtime under its final name; probing stops there rather than starting
    // every other Java on the machine.
    auto installed = find_java_installation(
        provisioning.data_dir, provisioning.search,
        ProbeOptions{.time_limit = provisioning.probe_time_limit, .cancel = std::nullopt},
        [&root](const JavaInstallation& installation) { return path_is_within(installation.path, root); });
    if (services.record_activity)
        services.record_activity("java_installed", fmt::format("Java {}", major), instance.id);
    if (installed) return std::move(*installed);
    return std::unexpected(java_error("Installed Java validation failed"));
}

}  // namespace

// Shared by the owner and the pool task, because the task may start after the owner is gone. The
// mutex guards major, abandoned, claimed, finished and found. The folder, search and options are
// set before the task is posted and are not changed afterwards.
struct EarlyJavaDetection::State {
    fs::path data_dir;
    JavaSearchEnvironment search;
    ProbeOptions options;

    std::mutex mutex;
    // Serves two kinds of wait: the detection waits for major or abandoned, the owner for
    // finished. That is why the notifications go to all waiters.
    std::condition_variable changed;
    std::optional<std::uint32_t> major;
    bool abandoned = false;
    bool claimed = false;  // the detection has begun, on the pool or in settle()
    bool finished = false;
    std::optional<JavaInstallation> found;

    // Runs the detection; only the thread that claimed it calls this.
    void detect() {
        // The mutex is not held while a JVM is probed, only inside the callback, so settle() and
        // the destructor can get in between.
        auto result =
            find_java_installation(data_dir, search, options, [this](const JavaInstallation& probed) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return major.has_value() || abandoned; });
                // Once abandoned, true ends the search as if this runtime had been accepted. It is
                // tested first because major may still be empty then.
                return abandoned || is_suitable(probed, *major);
            });
        // The result and finished change under one lock, so a waiter that sees finished also sees
        // the result.
        std::lock_guard lock(mutex);
        found = std::move(result);
        finished = true;
        changed.notify_all();
    }
};

EarlyJavaDetection::EarlyJavaDetection(core::Runtime& runtime, fs::path data_dir,
                                       JavaSearchEnvironment search, ProbeOptions options)
    : state_(std::make_shared<State>()) {
    state_->data_dir = std::move(data_dir);
    state_->search = std::move(search);
    state_->options = std::move(options);
    // The task holds the state, not this object, which may be destroyed before the pool reaches
    // the task.
    runtime.workers.post([state = state_] {
        {
            std::lock_guard lock(state->mutex);
            // Whoever sets claimed first runs the detection. A task that comes after settle() or
            // the destructor leaves at once.
            if (state->claimed) return;
            state->claimed = true;
        }
        state->detect();
    });
}

EarlyJavaDetection::~EarlyJavaDetection() {
    std::unique_lock lock(state_->mutex);
    // Wakes a detection that waits for a major version; its callback then ends the search.
    state_->abandoned = true;
    state_->changed.notify_all();
    // Not begun yet: taking the claim turns the queued task into a no-op, so there is nothing to
    // wait for.
    if (!state_->claimed) {
        state_->claimed = true;
        return;
    }
    // A detection under way is waited for, including the JVM it may be probing at the moment.
    state_->changed.wait(lock, [this] { return state_->finished; });
}

std::optional<JavaInstallation> EarlyJavaDetection::settle(std::uint32_t major) {
    std::unique_lock lock(state_->mutex);
    // Only the first major version counts, since the detection may already have judged runtimes by
    // it.
    if (!state_->major && !state_->abandoned) state_->major = major;
    state_->changed.notify_all();
    if (!state_->claimed) {
        state_->claimed = true;
        // detect() takes the same mutex, which is not recursive, so it must be free here. As major
        // is set by now, the callback does not block on this thread.
        lock.unlock();
        state_->detect();
        lock.lock();
    }
    state_->changed.wait(lock, [this] { return state_->finished; });
    // The result belongs to the first major version named. After settle(21), a call of settle(17)
    // gets nothing, whatever was found.
    if (state_->major != major || state_->abandoned) return std::nullopt;
    return state_->found;
}

std::string adoptium_runtime_url(const net::Endpoints& endpoints, std::uint32_t major) {
    // The format supplies the slash after adoptium_api.
    return fmt::format(
        "{}/v3/assets/latest/{}/hotspot?architecture=x64&image_type=jre&os=linux&vendor=eclipse",
        endpoints.adoptium_api, major);
}

core::Result<RuntimePackage> read_runtime_package(const nlohmann::json& answer) {
    // Only the first element is read. An answer that is no array, or an empty one, makes first
    // null, and that null passes through both member lookups.
    const nlohmann::json* first = (answer.is_array() && !answer.empty()) ? &answer.front() : nullptr;
    const nlohmann::json* package = member_object(member_object(first, "binary"), "package");
    const std::string* checksum = core::json_text_member(package, "checksum");
    if (checksum == nullptr) return std::unexpected(java_error("Runtime checksum missing"));
    PELLIX_TRY(core::parse_checksum(*checksum, "sha256"));
    const std::string* link = core::json_text_member(package, "link");
    if (link == nullptr) return std::unexpected(java_error("Runtime download URL missing"));

    RuntimePackage result{.checksum = *checksum, .link = *link, .size = std::nullopt};
    // package cannot be null here, as the checksum and link were found in it.
    const auto size = package->find("size");
    // The size is optional: a missing, negative, fractional or text value leaves it unset and does
    // not fail the read.
    if (size != package->end() && size->is_number_unsigned()) result.size = size->get<std::uint64_t>();
    return result;
}

ProvisionServices operation_provision_services(core::Backend& backend, const net::DownloadServices& downloads,
                                               core::OperationProgress operation) {
    ProvisionServices services;
    services.fetch_json = [&backend](const std::string& url, const core::CancelFlag& cancel) {
        return net::fetch_metadata_json(net::http_clients_of(backend), url, cancel);
    };
    // The callbacks outlive this call, so downloads and operation are copied into them; only the
    // backend is held by reference.
    services.download = [&backend, downloads, operation](const RuntimeArchive& archive,
                                                         const core::CancelFlag& cancel) {
        const core::OperationProgress within{
            .cancel = cancel, .counters = operation.counters, .report = operation.report};
        std::vector<net::DownloadArtifact> manifest{
            net::DownloadArtifact{.size = archive.size,
                                  .url = archive.url,
                                  .target = archive.target,
                                  .checksum = core::Checksum{.hex = archive.sha256, .algorithm = "sha256"}}};
        return net::run_download_manifest(backend, downloads, within, kJavaStage, std::move(manifest));
    };
    services.expand = [](const fs::path& archive, const fs::path& folder,
                         const core::CancelFlag& cancel) -> core::Result<void> {
        // Callers expect failures as a Result, so an exception from the unpacking becomes a "java"
        // error with its text.
        try {
            return net::expand_tar_archive(archive, folder, cancel);
        } catch (const std::exception& failure) {
            return std::unexpected(java_error(failure.what()));
        }
    };
    services.progress = [operation](std::string_view current) {
        // Zeroed before the report goes out, so it does not show the numbers of the stage before.
        core::ProgressCounters& counters = *operation.counters;
        counters.completed.store(0);
        counters.total.store(0);
        counters.downloaded.store(0);
        counters.bytes_total.store(0);
        operation.emit(kJavaStage, "running", current);
    };
    services.record_activity = [&backend](std::string_view kind, const std::string& message,
                                          const std::string& instance_id) {
        (void)core::push_activity(backend, kind, message, instance_id);
    };
    return services;
}

core::Result<JavaInstallation> ensure_java_runtime(JavaProvisioning& provisioning,
                                                   const core::Settings& settings,
                                                   const core::Instance& instance, std::uint32_t major,
                                                   const core::CancelFlag& cancel) {
    report(provisioning, major);
    PELLIX_TRY(cancel.check());

    // The instance's override wins over the global setting. Once either is set, its failure is
    // final: neither detection nor download is tried.
    const std::optional<std::string>& custom =
        instance.overrides.java ? instance.overrides.java : settings.java_path;
    if (custom) return use_custom_java(provisioning, *custom, major, cancel);

    // Probing stops at the first suitable runtime: each probe starts a JVM, and the launch waits.
    auto suitable =
        provisioning.early_detection != nullptr
            ? provisioning.early_detection->settle(major)
            : find_java_installation(
                  provisioning.data_dir, provisioning.search,
                  ProbeOptions{.time_limit = provisioning.probe_time_limit, .cancel = cancel},
                  [major](const JavaInstallation& installation) { return is_suitable(installation, major); });
    // A cancelled detection can come back empty. Without this check, that would be taken for "no
    // Java found" and lead to a missing-Java error or the download step.
    PELLIX_TRY(cancel.check());
    if (suitable) return *suitable;
    if (!settings.automatic_java)
        return std::unexpected(
            core::BackendError(core::codes::kJavaMissing, fmt::format("Install or select Java {}", major)));
    return download_runtime(provisioning, instance, major, cancel);
}

core::Result<JavaInstallation> ensure_operation_java(
    core::Backend& backend, const net::DownloadServices& downloads, const JavaSearchEnvironment& search,
    core::OperationProgress operation, const core::Settings& settings, const core::Instance& instance,
    std::uint32_t major, EarlyJavaDetection* early) {
    // provisioning refers to this store, so it has to live until ensure_java_runtime returns.
    BackendTrustStore trust(backend);
    // Copied before operation is moved into the services below.
    const core::CancelFlag cancel = operation.cancel;
    JavaProvisioning provisioning{
        .data_dir = backend.data_dir,
        .trust = trust,
        .search = search,
        .endpoints = downloads.endpoints,
        .services = operation_provision_services(backend, downloads, std::move(operation)),
        .early_detection = early};
    return ensure_java_runtime(provisioning, settings, instance, major, cancel);
}

}  // namespace pellix::java

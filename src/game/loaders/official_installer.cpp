/*
 * Runs a loader installer as a Java child process in a temporary folder and carries the libraries
 * it generates into the shared cache. run_official_installer obtains Java, lays out the staging
 * folder, starts the child, gives each output pipe to a worker and polls for a cancel, the time
 * limit and the exit. After a successful exit the generated tree is walked, and each file placed
 * yields a receipt for the loader record. check_installer_processors is a separate step that the
 * caller must make first, because the run does not look at the processors.
 */
#include "game/loaders/official_installer.h"

#include <exception>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/channel.h"
#include "core/child_output.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "core/tasks.h"
#include "core/uuid.h"
#include "core/wall_clock.h"
#include "game/loaders/loader_files.h"
#include "game/path_text.h"
#include "game/version_metadata.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace pellix::game::loaders {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::size_t kLineQueue = 64;
// The pause between two looks at the child, so its exit may be noticed about 200 ms late.
constexpr auto kPollInterval = std::chrono::milliseconds(200);
// This run's own copy of the installer's output, beside what the installer gets; moved out of the
// temporary folder only when the run fails.
constexpr std::string_view kRunLogName = "pellix-installer-output.log";

// The filesystem library reports errno values here, so listing errors get the same codes as the
// other file operations.
core::BackendError listing_error(const std::error_code& ec) {
    return core::io_error_to_backend(platform::IoError::from_errno(ec.value()));
}

core::BackendError generated_link() {
    return core::BackendError(core::codes::kUnsafePath, "Loader generated a symbolic link");
}

// The path of a generated file relative to the tree's root, "/" separated.
core::Result<std::string> relative_text(const fs::path& root, const fs::path& file) {
    // This works on the text alone. With root `/t/libraries`, `/t/libraries/net/a.jar` gives
    // `net/a.jar`, while `/t/other` gives `../other` and is refused.
    const fs::path relative = file.lexically_relative(root);
    if (relative.empty() || *relative.begin() == ".." || relative.is_absolute())
        return std::unexpected(core::BackendError(core::codes::kUnsafePath, "Invalid loader output"));
    return relative.generic_string();
}

core::Result<platform::EntryKind> entry_kind(const fs::path& path) {
    const core::CheckedPath checked = PELLIX_TRY(core::check_safe_path(path, false));
    return core::from_io(platform::entry_kind_at(checked.folder, checked.name));
}

// Places one generated file in the cache and answers the receipt of the cached copy: its path, the
// generated file's size and the SHA-256 of the copy.
core::Result<Receipt> place_generated_file(const fs::path& root, const fs::path& file,
                                           const fs::path& cache_root) {
    const std::string relative = PELLIX_TRY(relative_text(root, file));
    // The relative path comes from names the installer chose, so it is checked again when joined
    // to the cache root.
    const fs::path target = PELLIX_TRY(core::validate_relative_path(cache_root, relative));
    PELLIX_TRY(core::open_dir_no_follow(target.parent_path(), true));
    const platform::FileInfo info = PELLIX_TRY(platform::path_info(file, platform::FollowLinks::no));
    const std::uint64_t size = info.size;
    // The cache is shared between instances, so a copy with the same SHA-256 is left untouched.
    // Its hash goes straight into the receipt, and the checksum side file is not rewritten.
    if (PELLIX_TRY(entry_kind(target)) == platform::EntryKind::regular) {
        std::string cached = PELLIX_TRY(core::hash_file_safe(target, "sha256"));
        const std::string generated = PELLIX_TRY(core::hash_file_safe(file, "sha256"));
        if (cached == generated) return Receipt{path_text(target), size, std::move(cached)};
    }
    // The copy goes to a temporary name first, so a copy that breaks off does not leave a
    // half-written library under the target's name.
    const fs::path part = part_path(target);
    auto placed = core::copy_file_atomic(file, part);
    if (placed) placed = core::rename_checked(part, target);
    if (!placed) {
        (void)remove_file_checked(part);
        // The error of the copy or rename is the one reported; the result of deleting the part is
        // dropped so that it cannot hide it.
        return std::unexpected(core::io_error_to_backend(placed.error()));
    }
    // The hash is taken from the file now in the cache, because that is the file a later reuse
    // check verifies. The side file follows the rename, so it describes the new content.
    std::string digest = PELLIX_TRY(core::hash_file_safe(target, "sha256"));
    PELLIX_TRY(write_file_checked(checksum_side_path(target), digest));
    return Receipt{path_text(target), size, std::move(digest)};
}

// Removes the temporary folder when the run ends, whatever the outcome; errors are ignored.
struct StagingFolder {
    fs::path path;
    ~StagingFolder() {
        if (auto parent = core::check_safe_path(path, false))
            (void)core::remove_tree_at(parent->folder, parent->name);
    }
};

void wait_quietly(std::future<void>& task) {
    try {
        // get() both waits and clears the future. A future that was already collected is no longer
        // valid and is passed over.
        if (task.valid()) task.get();
    } catch (...) {
        // The outcome of an output task is not looked at.
    }
}

// Keeps the log of a failed run where the user can open it: the data folder's `logs`, which outlives
// the instance folder of a failed creation or repair. The error names the kept file; when it cannot
// be kept, the error names none.
core::BackendError installer_failed(const OfficialInstallerRun& run, const fs::path& run_log) {
    // Only an exit without success comes here; a cancel and the time limit return their own
    // errors. Both output tasks must have ended first, so that the log is complete when it is
    // moved. For id "abc" at time 1700000000 the name is `loader-abc-1700000000.log`, and without
    // an id it is `loader-1700000000.log`.
    const std::uint64_t now = core::unix_time_or_zero(core::system_wall_clock());
    const std::string name = run.instance_id.empty() ? fmt::format("loader-{}.log", now)
                                                     : fmt::format("loader-{}-{}.log", run.instance_id, now);
    const fs::path logs = run.data_folder / "logs";
    auto kept = core::validate_relative_path(logs, name);
    if (kept && core::create_dir_safe(logs) && core::rename_checked(run_log, *kept))
        return core::BackendError(core::codes::kLoader,
                                  "Official loader installer failed; see " + path_text(*kept));
    return core::BackendError(core::codes::kLoader, "Official loader installer failed");
}

core::Result<void> prepare_staging(const OfficialInstallerRun& run, const fs::path& staging) {
    // Forge's client install expects a launcher folder and looks for this file in it, so an empty
    // profile list stands in.
    PELLIX_TRY(
        core::write_json_pretty(staging / "launcher_profiles.json", json{{"profiles", json::object()}}));
    // For game version 1.20.1 this lays out `versions/1.20.1/1.20.1.jar` and
    // `versions/1.20.1/1.20.1.json`, the launcher's own layout. The version text is checked both
    // as a folder and as part of each file name.
    const fs::path versions = PELLIX_TRY(core::validate_relative_path(staging / "versions", run.minecraft));
    PELLIX_TRY(core::create_dir_safe(versions));
    const fs::path jar = PELLIX_TRY(core::validate_relative_path(versions, run.minecraft + ".jar"));
    const fs::path document = PELLIX_TRY(core::validate_relative_path(versions, run.minecraft + ".json"));
    PELLIX_TRY(core::copy_file_atomic(run.client_jar, jar));
    return core::write_json_pretty(document, run.version_document);
}

}  // namespace

// Falls back to 8 whenever the document gives no usable integer. A `majorVersion` of 17 gives 17,
// while "17", 17.5, -1 and 4294967296 each give 8, the last because it does not fit 32 bits.
std::uint32_t required_java_major(const json& version_document) {
    if (!version_document.is_object()) return 8;
    const auto java = version_document.find("javaVersion");
    if (java == version_document.end() || !java->is_object()) return 8;
    const auto major = java->find("majorVersion");
    if (major == java->end() || !major->is_number_integer()) return 8;
    if (!major->is_number_unsigned() && major->get<std::int64_t>() < 0) return 8;
    const auto value = major->get<std::uint64_t>();
    return value <= UINT32_MAX ? static_cast<std::uint32_t>(value) : 8;
}

// Processors are programs the installer runs, so each `jar` and `classpath` entry must equal the
// `name` of a listed library, compared as exact text. A profile without `processors` passes, and
// so does an empty list.
core::Result<void> check_installer_processors(const json& install_profile) {
    const auto processors =
        install_profile.is_object() ? install_profile.find("processors") : install_profile.end();
    if (!install_profile.is_object() || processors == install_profile.end()) return {};
    const core::BackendError refused(core::codes::kLoader, "Installer processor is not among its libraries");
    std::set<std::string> listed;
    // A missing or malformed library list leaves `listed` empty, and then a processor of whatever
    // name is refused.
    const auto libraries = install_profile.find("libraries");
    if (libraries != install_profile.end() && libraries->is_array())
        for (const json& library : *libraries)
            if (library.is_object() && library.contains("name") && library["name"].is_string())
                listed.insert(library["name"].get<std::string>());
    auto is_listed = [&](const json& name) {
        return name.is_string() && listed.contains(name.get<std::string>());
    };
    if (!processors->is_array()) return std::unexpected(refused);
    for (const json& processor : *processors) {
        // The contains() test has to come first, because operator[] on a const object must not be
        // used with a missing key.
        if (!processor.is_object() || !processor.contains("jar") || !is_listed(processor["jar"]))
            return std::unexpected(refused);
        // The classpath is optional, but one that is present must be an array with only listed
        // names.
        if (!processor.contains("classpath")) continue;
        const json& classpath = processor["classpath"];
        if (!classpath.is_array()) return std::unexpected(refused);
        for (const json& entry : classpath)
            if (!is_listed(entry)) return std::unexpected(refused);
    }
    return {};
}

// Carries one output pipe of the running installer, line by line, into the log files and the
// progress events, and returns once the pipe is used up. It is started once for stdout and once
// for stderr, so two of these append to the same logs.
void run_loader_installer(core::Runtime& runtime, const std::vector<fs::path>& log_paths,
                          platform::UniqueFd pipe, core::OperationContext& operation) {
    auto channel = core::make_channel<std::string>(kLineQueue);
    // The sender moves into the reader task, so the channel closes when that task ends, and that
    // is what finishes the loop below.
    auto reader =
        runtime.workers.spawn([pipe = std::move(pipe), sender = std::move(channel.sender)]() mutable {
            core::pump_child_output(std::move(pipe), std::move(sender), {});
        });
    while (std::optional<std::string> line = channel.receiver.receive()) {
        for (const fs::path& log_path : log_paths) {
            // The log is opened anew for each line, which repeats the link checks. If that fails,
            // the line is missing from this log but still goes to the other log and the progress.
            if (auto log = open_log_file_checked(log_path)) {
                const auto info = platform::stat_file(*log);
                // The size is tested before the write, so a log can pass the limit by the line
                // that crosses it. Later lines are left out of the file and still reported as
                // progress.
                if (info && info->size <= kInstallerLogLimit) (void)platform::write_all(*log, *line + "\n");
            }
        }
        core::emit_progress(operation, "loader", "running", *line);
    }
    wait_quietly(reader);
}

// Goes down the tree recursively: `folder` changes with each level while `root` stays, so relative
// paths keep their full depth. Files placed before a failure stay in the cache, but the caller
// returns the error and not their receipts.
core::Result<void> materialize_loader_output(const fs::path& root, const fs::path& folder,
                                             const fs::path& cache_root, std::vector<Receipt>& receipts) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A missing folder is an error too, so an installer that exits with success without making
    // `libraries` fails here.
    if (ec) return std::unexpected(listing_error(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(listing_error(ec));
        // symlink_status looks at the entry itself. A link to a folder is therefore refused as a
        // link and not walked into.
        const fs::file_status status = it->symlink_status(ec);
        if (ec) return std::unexpected(listing_error(ec));
        if (fs::is_symlink(status)) return std::unexpected(generated_link());
        if (fs::is_directory(status)) {
            PELLIX_TRY(materialize_loader_output(root, it->path(), cache_root, receipts));
            continue;
        }
        receipts.push_back(PELLIX_TRY(place_generated_file(root, it->path(), cache_root)));
    }
    // A failed increment can leave the iterator at the end and so finish the loop, which would
    // look like a complete listing without this test.
    if (ec) return std::unexpected(listing_error(ec));
    return {};
}

core::Result<std::vector<Receipt>> run_official_installer(core::Runtime& runtime,
                                                          const OfficialInstallerRun& run) {
    core::OperationContext& operation = *run.operation;
    // `run.operation` and `ensure_java` must be set. Java comes before the staging folder, so a
    // failed provisioning leaves nothing to clean up.
    const fs::path java = PELLIX_TRY(run.ensure_java(required_java_major(run.version_document)));

    // Declared before the folder exists and before the child and its files, so it also cleans up
    // after a failed preparation and is destroyed after them.
    const StagingFolder staging{run.data_folder / "temp" / ("loader-" + core::new_uuid_v4())};
    PELLIX_TRY(core::create_dir_safe(staging.path));
    PELLIX_TRY(prepare_staging(run, staging.path));

    // The download reported through this same operation, so its counts are cleared before the
    // first event of the run.
    operation.completed = 0;
    operation.total = 0;
    operation.downloaded = 0;
    operation.bytes_total = 0;
    core::emit_progress(operation, "loader", "running", run.loader);

    // Both stay open for the whole run; Java is started from its descriptor, so the file checked
    // here is the file that runs.
    const platform::UniqueFd java_file = PELLIX_TRY(core::open_file_checked(java));
    const platform::UniqueFd installer_file = PELLIX_TRY(core::open_file_checked(run.installer));

    platform::SpawnOptions options;
    options.program = java;
    options.program_fd = java_file.get();
    options.arguments = {"-Djava.awt.headless=true", "-jar", run.installer.string(), "--installClient",
                         staging.path.string()};
    options.environment = run.environment;
    options.working_dir = staging.path;
    // An installer that asks for input reads end of file instead of waiting for an answer.
    options.stdin_stream = platform::ChildStream::null;
    platform::ChildProcess child = PELLIX_TRY(platform::ChildProcess::spawn(options));

    const fs::path log_path =
        PELLIX_TRY(core::validate_relative_path(run.instance_folder, "logs/loader.log"));
    PELLIX_TRY(core::create_dir_safe(log_path.parent_path()));
    const fs::path run_log = staging.path / kRunLogName;
    PELLIX_TRY(core::create_file_no_links(run_log));

    // Each output task holds its own copy of the operation pointer and the log paths, because
    // after a timeout it can outlive this call. `runtime` is held by reference and must outlive
    // the tasks.
    std::shared_ptr<core::OperationContext> shared = run.operation;
    const std::vector<fs::path> logs{log_path, run_log};
    auto output = [&](platform::UniqueFd pipe) {
        return runtime.workers.spawn([&runtime, logs, shared, pipe = std::move(pipe)]() mutable {
            run_loader_installer(runtime, logs, std::move(pipe), *shared);
        });
    };
    // The two pipes are drained at the same time, since a child blocks once a pipe that nobody
    // reads is full.
    std::future<void> out = output(child.take_stdout());
    std::future<void> err = output(child.take_stderr());
    const auto started = operation.clock.now();

    platform::ExitStatus status;
    for (;;) {
        // The cancel is looked at before the exit, so a cancel wins even if the installer has
        // finished in the meantime. Both output tasks are waited for before the staging folder
        // goes away.
        if (operation.cancel_flag.is_set()) {
            if (child.kill()) (void)child.wait();
            wait_quietly(out);
            wait_quietly(err);
            return std::unexpected(core::cancelled_error());
        }
        // Elapsed time is cut to whole seconds and must exceed the limit: with a limit of 600
        // seconds, 600.9 counts as 600 and goes on, and 601 stops the run.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(operation.clock.now() - started);
        if (elapsed > run.time_limit) {
            // The output tasks end by themselves once the pipes close.
            if (child.kill()) (void)child.wait();
            return std::unexpected(core::BackendError(core::codes::kTimeout, "Loader installer timed out"));
        }
        const std::optional<platform::ExitStatus> ended = PELLIX_TRY(child.try_wait());
        if (ended) {
            status = *ended;
            break;
        }
        // The pause waits on the cancel flag instead of sleeping, so that a cancel can end it
        // early.
        operation.cancel_flag.wait_for(kPollInterval, operation.clock);
    }
    // The child may exit with output still in the pipes. Waiting here completes the run log before
    // installer_failed moves it.
    wait_quietly(out);
    wait_quietly(err);
    if (!status.success()) return std::unexpected(installer_failed(run, run_log));

    // Only `libraries` is carried over. What the installer writes elsewhere in staging is dropped,
    // since the caller has read the loader profile from the archive.
    const fs::path generated = staging.path / "libraries";
    const fs::path cache_root = run.data_folder / "cache" / "libraries";
    std::vector<Receipt> receipts;
    // The job works on this function's locals by reference, which holds because get() waits for it
    // before they go out of scope.
    auto job = runtime.blocking.spawn(
        [&] { return materialize_loader_output(generated, generated, cache_root, receipts); });
    try {
        PELLIX_TRY(job.get());
    } catch (const std::exception& failure) {
        return std::unexpected(core::BackendError(core::codes::kLoader, failure.what()));
    }
    return receipts;
}

}  // namespace pellix::game::loaders

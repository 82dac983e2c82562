/*
 * Turns picked files into staged copies, each paired with a finished Item, and hands the whole
 * batch to commit_staged_content in one call. run_import first settles an interrupted change,
 * scans the inventory and creates the staging folder; ImportRun then takes the files one by one,
 * judging each against that scan and against the files staged before it. An error in any file
 * returns before the commit, so the batch is not applied in part. The counters and the cancel flag
 * in the OperationContext are shared by all these steps.
 */
#include "content/local_import.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "content/archive_metadata.h"
#include "content/change.h"
#include "content/compatibility.h"
#include "content/inspection.h"
#include "content/inventory.h"
#include "content/staged_commit.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "core/staging_dir.h"
#include "core/tasks.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "platform/fs.h"

namespace pellix::content {

namespace fs = std::filesystem;
using core::BackendError;
using core::parent_of;

namespace {

// Progress while one file is copied: at most one report per this interval.
constexpr std::chrono::milliseconds kCopyReportInterval{121};

// An item with this content: any item for most kinds, one in the same world for a data pack.
bool is_installed_duplicate(std::span<const Item> items, std::string_view hash, core::ContentKind kind,
                            std::string_view folder) {
    return std::ranges::any_of(items, [&](const Item& item) {
        // The record of a missing item has no file behind it, so it does not stop the same content
        // from being imported again.
        if (item.missing || item.hash != hash) return false;
        if (kind != core::ContentKind::datapack) return true;
        const std::string_view parent = parent_of(item.path);
        // The empty test keeps an item whose path yields no parent from matching an empty
        // `folder`.
        return !parent.empty() && parent == folder;
    });
}

// The scanned state does not hold this run's earlier files, so a file picked twice is found here
// and not by is_installed_duplicate.
bool is_staged_duplicate(std::span<const StagedContentFile> staged, std::string_view hash,
                         std::string_view folder) {
    return std::ranges::any_of(staged, [&](const StagedContentFile& file) {
        return file.item.hash == hash && parent_of(file.item.path) == folder;
    });
}

// Feeds only the progress total: a path that cannot be examined counts as 0 here, and import_one
// decides what becomes of it.
std::uint64_t readable_size(const std::string& path) {
    const auto info = platform::path_info(path, platform::FollowLinks::yes);
    return info ? info->size : 0;
}

// Apart from `staged`, everything is borrowed by reference from run_import and must outlive the
// run.
struct ImportRun {
    core::Backend& backend;
    const core::Instance& instance;
    const fs::path& folder;
    const fs::path& staging;
    const content::State& state;
    const std::optional<std::string>& world;
    core::OperationContext& context;
    std::vector<StagedContentFile> staged;

    // Copies the picked file from its opened handle into `target`, reporting as it goes.
    core::Result<void> copy(const platform::UniqueFd& source, const fs::path& target,
                            std::string_view label) {
        platform::UniqueFd out = PELLIX_TRY(core::create_file_no_links(target));
        // Hashing and inspection used this same handle before, so its offset can be anywhere.
        PELLIX_TRY(platform::seek_file(source, 0));
        std::vector<char> buffer(kImportChunk);
        auto last_report = context.clock.now();
        for (;;) {
            PELLIX_TRY(context.cancel_flag.check());
            const std::size_t got = PELLIX_TRY(platform::read_some(source, buffer));
            if (got == 0) break;
            PELLIX_TRY(platform::write_all(out, std::string_view(buffer.data(), got)));
            // Both counters grow by the bytes really read, not by the buffer size: a 300 KiB file
            // read in full chunks adds 128, 128 and 44 KiB.
            context.downloaded.fetch_add(got);
            context.transferred.fetch_add(got);
            // With chunks 50 ms apart, reports come at 150 ms and 300 ms. A file copied faster
            // than the interval gets none here, only the one at the end of import_one.
            if (const auto now = context.clock.now(); now - last_report >= kCopyReportInterval) {
                last_report = now;
                core::emit_progress(context, "content_import", "running", label);
            }
        }
        // Done before import_one hashes the copy, so each file that reaches the commit has been
        // synced.
        PELLIX_TRY(platform::sync_file(out));
        return {};
    }

    core::Result<void> import_one(const std::string& picked) {
        PELLIX_TRY(context.cancel_flag.check());
        const fs::path path(picked);
        // The converted name serves for progress labels and the item's path; the file is opened
        // through `path`, which keeps the name as it was given.
        const std::string file_name = core::utf8_lossy(path.filename().string());

        // One handle for everything that is learned about the file: what is hashed is what is
        // inspected and what is copied, so a file swapped in between cannot pass unjudged.
        const platform::UniqueFd source = PELLIX_TRY(core::open_file_checked(path));
        platform::advise_sequential_read(source);
        const std::string hash = PELLIX_TRY(core::hash_file(source.get(), "sha512", &context.cancel_flag));
        if (const auto hook = import_testing::hashed_hook.get()) hook(path);
        PELLIX_TRY(platform::seek_file(source, 0));
        content::ArchiveInspection inspection = PELLIX_TRY(content::read_archive_metadata(source, path));
        // Has to run before `issue` is tested, so that a finding against this instance ends the
        // import as well.
        content::check_inspection_against_instance(inspection, instance);
        if (inspection.issue)
            return std::unexpected(
                content::compatibility_error(core::codes::kContentIncompatible, *inspection.issue));
        // Judged by the scan made before the run: shader support picked in the same batch does not
        // count yet.
        if (inspection.kind == core::ContentKind::shader && !has_shader_loader(state.items))
            return std::unexpected(
                BackendError(core::codes::kShaderSupport,
                             "Install compatible shader support before importing a shader pack"));
        const std::string kind_folder = PELLIX_TRY(content::content_folder_for_kind(inspection.kind, world));
        if (inspection.kind == core::ContentKind::datapack) {
            // The world is the parent of the data pack folder, so its level.dat is looked for one
            // level up.
            const fs::path datapacks = PELLIX_TRY(core::validate_relative_path(folder, kind_folder));
            const auto level =
                platform::path_info(datapacks.parent_path() / "level.dat", platform::FollowLinks::yes);
            if (!level || level->kind != platform::EntryKind::regular)
                return std::unexpected(BackendError(core::codes::kWorldRequired, "Select an existing world"));
        }
        // Comes before the copy, so a refused duplicate costs no disk space in staging.
        if (is_installed_duplicate(state.items, hash, inspection.kind, kind_folder) ||
            is_staged_duplicate(staged, hash, kind_folder))
            return std::unexpected(
                BackendError(core::codes::kContentDuplicate, "This file is already installed"));

        // A fresh name for each copy: two picked files both called a.jar, from different folders,
        // do not collide in staging.
        const fs::path target = staging / core::new_uuid_v4();
        PELLIX_TRY(copy(source, target, file_name));
        // Catches a source rewritten in place between the first hashing and the end of the copy,
        // which the shared handle alone would not reveal.
        if (PELLIX_TRY(core::hash_file_safe(target, "sha512", &context.cancel_flag)) != hash)
            return std::unexpected(BackendError(core::codes::kChecksum, "Source changed during import"));
        // The recorded size comes from the copy that will be installed, not from the picked file.
        const auto copied = PELLIX_TRY(platform::path_info(target, platform::FollowLinks::no));

        Item item;
        item.installed = core::unix_time_or_zero(backend.wall_clock);
        item.provider = "local";
        item.id = core::new_uuid_v4();
        item.name = inspection.name;
        item.version = inspection.version;
        item.kind = inspection.kind;
        // This is where the file belongs after the commit; until then its bytes lie at `target`,
        // and StagedContentFile keeps the two together.
        item.path = fmt::format("{}/{}", kind_folder, file_name);
        item.enabled = true;
        item.source = "local";
        item.hash = hash;
        item.size = copied.size;
        item.loader = inspection.loader;
        item.mod_ids = inspection.mod_ids;
        item.compatibility = inspection.compatibility;
        item.pellix_managed = true;
        staged.push_back(StagedContentFile{std::move(item), target});

        // Counts files against the total set in run_import, so with three files it stands at 3 of
        // 3 before the commit starts.
        context.completed.fetch_add(1);
        core::emit_progress(context, "content_import", "running", file_name);
        return {};
    }
};

core::Result<content::State> run_import(core::Backend& backend, std::string_view instance_id,
                                        const std::vector<std::string>& paths,
                                        const std::optional<std::string>& world,
                                        core::OperationContext& context) {
    PELLIX_TRY(context.cancel_flag.check());
    context.total.store(paths.size());
    std::uint64_t bytes = 0;
    for (const std::string& path : paths)
        bytes += readable_size(path);
    context.bytes_total.store(bytes);
    core::emit_progress(context, "content_import", "running", "");

    const core::Instance instance = PELLIX_TRY(core::load_instance(backend, instance_id));
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance_id));
    // Must precede the scan, which would otherwise describe a folder with a change half done.
    PELLIX_TRY(content::recover_content_change(backend, instance_id, folder));
    // A fresh scan also tracks files placed in the folders by hand, so they count in the duplicate
    // test.
    content::State state = PELLIX_TRY(content::scan_content_inventory(backend, instance_id));

    const fs::path staging_path = PELLIX_TRY(core::validate_relative_path(
        folder, fmt::format("{}/{}", kContentStagingFolder, core::new_uuid_v4())));
    PELLIX_TRY(core::create_dir_safe(staging_path));
    // Lives until run_import returns, past the commit that takes the files out of it.
    const core::StagingDir staging(staging_path);

    ImportRun run{backend, instance, folder, staging.path(), state, world, context, {}};
    for (const std::string& path : paths)
        PELLIX_TRY(run.import_one(path));

    // The last point in this function where a cancel can stop the import.
    PELLIX_TRY(core::check_task_cancelled(context));
    core::emit_progress(context, "content_apply", "running", instance.name);
    // Moves out both the state and the staged list, and `run` still refers to that state, so it
    // must not be used afterwards.
    content::State next = PELLIX_TRY(
        commit_staged_content(backend, instance_id, std::move(state), std::move(run.staged), std::nullopt));
    core::emit_progress(context, "content", "success", instance.name);
    return next;
}

}  // namespace

core::Result<content::State> import_content_files_blocking(
    core::InstanceBusyGuard mark, core::Backend& backend, std::string_view instance_id,
    std::vector<std::string> paths, std::optional<std::string> world,
    const std::shared_ptr<core::OperationContext>& context) {
    // The result is kept rather than passed on with PELLIX_TRY, so a failed import also reaches
    // the release below. By then run_import has returned and its staging folder is gone, so the
    // instance is not free while cleanup is still under way.
    auto outcome = run_import(backend, instance_id, paths, world, *context);
    core::release_instance_busy(mark);
    return outcome;
}

}  // namespace pellix::content

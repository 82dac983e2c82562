/*
 * Lands a set of file renames and a new content.json as one unit, and settles a change that was
 * interrupted. Callers queue work on a ContentChange with leave(), move() and the restore point
 * and pack version setters, and no queued file moves until commit() runs. commit() completes the
 * next state and passes it to apply(), which writes the journal, runs the renames and writes
 * content.json. The journal is the state shared with recovery: recover_content_change() compares
 * its hash with the content.json on disk to choose between finishing and undoing. begin() runs
 * that recovery first, so a journal left by an earlier change is settled before a new one is
 * written.
 */
#include "content/change.h"

#include <set>
#include <utility>

#include <fmt/format.h>

#include "content/blobs.h"
#include "content/change_testing.h"
#include "content/history.h"
#include "content/snapshots.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/instance_registry.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/record_fields.h"
#include "core/recovery.h"
#include "core/uuid.h"
#include "platform/fs.h"

namespace pellix::content {

namespace {

namespace fs = std::filesystem;
using change_testing::ChangeStep;

constexpr std::string_view kContentFolder = ".pellix-content";

// Without a hook each step succeeds at once. With one, the hook's error travels through the same
// path as a real failure at that step, so the undo can be exercised.
platform::IoResult<void> reached(ChangeStep step, std::size_t index = 0) {
    const auto hook = change_testing::change_step_hook.get();
    if (hook == nullptr) return {};
    return hook(step, index);
}

// Both paths are relative to the instance folder and are validated again on every use, because
// they may have been read back from a journal on disk.
struct Rename {
    std::string from;
    std::string to;
};

// What .pellix-content/change.json holds while a change is under way.
struct Journal {
    // The work folder's path relative to the instance folder. Recovery accepts it only in the
    // shape that begin() creates.
    std::string work;
    // Hash of the exact bytes that apply() writes as content.json, so recovery can tell from the
    // file alone whether the commit point was passed.
    std::string state_sha256;
    // Set by a second write of the journal after the commit. A kill between the two writes leaves
    // it false, and then the hash decides.
    bool committed = false;
    // In the order they run: the files that leave first, then the queued moves. Undoing depends on
    // this order.
    std::vector<Rename> renames;
    // Kept in the journal so that recovery can still update the instance record after a kill.
    std::optional<InstancePackVersion> instance;
};

}  // namespace

}  // namespace pellix::content

namespace pellix::core {

template <>
struct RecordFields<content::Rename> {
    static constexpr std::string_view name = "struct Rename";
    static constexpr auto fields = std::tuple{
        field("from", &content::Rename::from, Missing::refused),
        field("to", &content::Rename::to, Missing::refused),
    };
};

template <>
struct RecordFields<content::InstancePackVersion> {
    using Version = content::InstancePackVersion;
    static constexpr std::string_view name = "struct InstancePackVersion";
    static constexpr auto fields = std::tuple{
        field("version_id", &Version::version_id),
        field("version_name", &Version::version_name),
        field("loader_version", &Version::loader_version),
        field("settles_update", &Version::settles_update),
    };
};

// A journal without its work folder or hash is refused, because recovery could then neither check
// the folder nor tell whether the change landed.
template <>
struct RecordFields<content::Journal> {
    using Journal = content::Journal;
    static constexpr std::string_view name = "struct Journal";
    static constexpr auto fields = std::tuple{
        field("work", &Journal::work, Missing::refused),
        field("state_sha256", &Journal::state_sha256, Missing::refused),
        field("committed", &Journal::committed),
        field("renames", &Journal::renames),
        field("instance", &Journal::instance),
    };
};

}  // namespace pellix::core

namespace pellix::content {

namespace {

// Any error other than "not found" counts as present, so a path that can't be examined is treated
// as occupied. Links are not followed, so a dangling link is present too.
bool is_present(const fs::path& path) {
    const auto info = platform::path_info(path, platform::FollowLinks::no);
    return info || info.error().kind != platform::IoKind::not_found;
}

// Renames one regular file inside the instance folder onto a free name, creating the destination's
// folders. Nothing that appears at the destination meanwhile is replaced.
core::Result<void> rename_free(const fs::path& folder, std::string_view from, std::string_view to) {
    const fs::path source = PELLIX_TRY(core::validate_relative_path(folder, from));
    const fs::path destination = PELLIX_TRY(core::validate_relative_path(folder, to));
    PELLIX_TRY(core::create_dir_safe(destination.parent_path()));
    // Both ends are resolved to an open folder and a name, and the kind check and the rename below
    // work on those, not on the full path looked up again.
    const core::CheckedPath a = PELLIX_TRY(core::check_safe_path(source, false));
    const core::CheckedPath b = PELLIX_TRY(core::check_safe_path(destination, false));
    const platform::EntryKind kind = PELLIX_TRY(platform::entry_kind_at(a.folder, a.name));
    if (kind == platform::EntryKind::absent)
        return std::unexpected(core::io_error_to_backend(platform::IoError::from_errno(ENOENT)));
    if (kind != platform::EntryKind::regular)
        return std::unexpected(core::io_error_to_backend(platform::IoError::unsafe_path()));
    // no_replace makes the rename itself fail when the destination is taken, which a separate
    // check beforehand could not guarantee.
    PELLIX_TRY(platform::rename_at(a.folder, a.name, b.folder, b.name, platform::RenameMode::no_replace));
    return {};
}

// Puts back the first `count` renames, newest first. A rename is undone only where its file is at
// the destination and its source is free, so undoing what never ran (or was undone already) does
// nothing. Every rename is tried; the answer says whether all of them are back.
bool undo_renames(const fs::path& folder, const std::vector<Rename>& renames, std::size_t count) {
    bool all_back = true;
    // Newest first matters when a file is replaced. Say rename 0 moved mods/a.jar aside and rename
    // 1 moved the new file to mods/a.jar: undoing 1 frees the name that undoing 0 needs. The test
    // comes before the decrement, so a count of 0 does nothing and the unsigned index doesn't wrap
    // inside the loop.
    for (std::size_t i = count; i-- > 0;) {
        const Rename& rename = renames[i];
        const auto from = core::validate_relative_path(folder, rename.from);
        const auto to = core::validate_relative_path(folder, rename.to);
        if (!from || !to) {
            all_back = false;
            continue;
        }
        // Both sides have to be looked at. If a kill came before either rename of a replacement
        // ran, mods/a.jar still holds the old file, which looks like the result of rename 1; the
        // prepared file still at its source shows that rename 1 did not run.
        if (!is_present(*to) || is_present(*from)) continue;
        if (!reached(ChangeStep::before_undo, i) || !rename_free(folder, rename.to, rename.from))
            all_back = false;
    }
    return all_back;
}

core::BackendError recovery_error(const fs::path& work) {
    return core::BackendError(core::codes::kContentRecovery,
                              fmt::format("Recovery files preserved at {}", work.string()));
}

// Removes `.pellix-content/<name>` and everything below it, without following links; a failure is
// left for the next recovery.
void remove_content_entry(const fs::path& folder, std::string_view name) {
    auto parent = core::open_dir_no_follow(folder / kContentFolder, false);
    if (parent) (void)core::remove_tree_at(*parent, name);
}

// The part after the last slash, or the whole text when there is none: ".pellix-content/change-1"
// gives "change-1", the name remove_content_entry() expects.
std::string file_name_of(std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    return std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
}

core::Result<void> write_journal(const fs::path& folder, const Journal& journal) {
    const fs::path path = PELLIX_TRY(core::validate_relative_path(folder, kChangeJournal));
    return core::write_json_pretty(path, core::fields_to_json<nlohmann::ordered_json>(journal));
}

// Sets fixed values on a freshly loaded record, so recovery can repeat it after a kill without
// changing the outcome. Status, pending update and error stay as they are unless the version
// settles an update.
core::Result<void> save_pack_version(core::Backend& backend, std::string_view instance_id,
                                     const InstancePackVersion& version) {
    core::Instance record = PELLIX_TRY(core::load_instance(backend, instance_id));
    record.version_id = version.version_id;
    record.version_name = version.version_name;
    record.loader_version = version.loader_version;
    if (version.settles_update) {
        record.status = "installed";
        record.update_available = false;
        record.error.reset();
    }
    return core::save_instance(backend, std::move(record));
}

// A work folder of a change that no journal names any more: one whose change landed or was undone
// before its folder could go, or one prepared by a change killed before its journal was written.
void remove_stray_work_folders(const fs::path& folder) {
    auto parent = core::open_dir_no_follow(folder / kContentFolder, false);
    if (!parent) return;
    const auto entries = platform::list_folder_kinds(*parent);
    if (!entries) return;
    // The journal itself is not matched: "change.json" does not start with "change-". Every
    // matching folder goes, so this may run only while no journal exists and no other change of
    // the instance is being prepared.
    for (const platform::ListedEntry& entry : *entries)
        if (entry.kind == platform::EntryKind::folder && entry.name.starts_with(kChangeFolderPrefix))
            (void)core::remove_tree_at(*parent, entry.name);
}

void log_after_commit(std::string_view instance_id, std::string_view step, const core::BackendError& error) {
    fmt::print(stderr, "[content][{}] the change landed; {} failed: {}\n", instance_id, step, error.message);
}

// An instance that has no content.json yet is hashed as empty text instead of failing, so an
// interrupted first change counts as not landed and is undone. A file that is present but can't be
// read is an error, and recovery then stops without guessing.
core::Result<std::string> content_state_hash(const fs::path& folder) {
    const fs::path path = folder / kStateFileName;
    if (!is_present(path)) return core::sha256_hex("");
    const std::string bytes = PELLIX_TRY(core::read_json_limited(path));
    return core::sha256_hex(bytes);
}

}  // namespace

// A folder prefix alone is not enough: "mods/" is refused and "mods/a.jar" accepted. For
// "saves/World/datapacks/x.zip" the first 6 characters are dropped, the slash after "World" is
// found at 5, and the remaining "datapacks/x.zip" must be longer than the 10 characters of
// "datapacks/". An empty world name, as in "saves//datapacks/x.zip", puts the slash at 0 and is
// refused.
bool is_content_file_path(std::string_view path) {
    for (std::string_view folder : {"mods/", "shaderpacks/", "resourcepacks/"})
        if (path.starts_with(folder) && path.size() > folder.size()) return true;
    if (!path.starts_with("saves/")) return false;
    const std::string_view rest = path.substr(6);
    const std::size_t slash = rest.find('/');
    if (slash == 0 || slash == std::string_view::npos) return false;
    const std::string_view inner = rest.substr(slash + 1);
    return inner.starts_with("datapacks/") && inner.size() > 10;
}

// commit() passes the items as they were before the change, since an item that was just enabled or
// removed is no longer listed as disabled afterwards. An id that is not a single path name is
// skipped, so it can't point outside the disabled folder.
void remove_empty_disabled_folders(const fs::path& instance_folder, std::span<const Item> items) {
    auto disabled = core::open_dir_no_follow(instance_folder / kDisabledFolder, false);
    if (!disabled) return;
    for (const Item& item : items)
        if (!item.enabled && platform::is_single_name(item.id))
            (void)platform::remove_folder_at(*disabled, item.id);
}

// work_ is built from the members, not from the parameters, which have been moved from by then.
// This relies on folder_ and work_relative_ being declared before work_.
ContentChange::ContentChange(core::Backend& backend, std::string instance_id, fs::path folder,
                             std::string work_relative)
    : backend_(&backend),
      instance_id_(std::move(instance_id)),
      folder_(std::move(folder)),
      work_relative_(std::move(work_relative)),
      work_(folder_ / work_relative_) {}

// apply() sets done_ whether the change lands or fails in its renames. After a failed undo the
// work folder therefore stays, holding files that could not be put back.
ContentChange::~ContentChange() {
    if (!done_ && !work_.empty()) remove_content_entry(folder_, file_name_of(work_relative_));
}

core::Result<ContentChange> ContentChange::begin(core::Backend& backend, std::string_view instance_id,
                                                 const fs::path& instance_folder) {
    // Recovery has to come before the new folder is created, because it sweeps away every change
    // folder that no journal names. If it fails, no new change starts on the unsettled instance.
    PELLIX_TRY(recover_content_change(backend, instance_id, instance_folder));
    std::string work = fmt::format("{}/{}{}", kContentFolder, kChangeFolderPrefix, core::new_uuid_v4());
    const fs::path path = PELLIX_TRY(core::validate_relative_path(instance_folder, work));
    PELLIX_TRY(core::create_dir_safe(path));
    return ContentChange(backend, std::string(instance_id), instance_folder, std::move(work));
}

// The counter keeps names apart even when labels repeat: two calls with "aside" give "0-aside" and
// "1-aside". Nothing is created on disk here.
std::string ContentChange::work_path(std::string_view label) {
    return fmt::format("{}/{}-{}", work_relative_, next_name_++, label);
}

// The file is looked at now but renamed in apply(). If it disappears in between, that rename fails
// and the whole change is undone.
core::Result<void> ContentChange::leave(std::string_view relative) {
    const fs::path path = PELLIX_TRY(core::validate_relative_path(folder_, relative));
    if (platform::entry_kind(path) == platform::EntryKind::regular)
        leaving_.emplace_back(std::string(relative), work_path("aside"));
    return {};
}

// Only queues the pair; rename_free() validates both paths when the change is applied. Since the
// files that leave go first, a destination may be the name one of them gives up.
void ContentChange::move(std::string from, std::string to) {
    renames_.emplace_back(std::move(from), std::move(to));
}

void ContentChange::keep_restore_point(std::string action, std::optional<PackSnapshot> pack) {
    restore_action_ = std::move(action);
    restore_pack_ = std::move(pack);
}

// Adds nothing when no restore point was asked for, or when backups are off and there is no pack
// part. The point describes `before` but is added to `next`, so it must run before apply() turns
// `next` into text.
core::Result<void> ContentChange::add_restore_point(const State& before, State& next,
                                                    const core::Settings& settings) {
    if (!restore_action_ || (!settings.backup_before_changes && !restore_pack_)) return {};
    if (restore_pack_) PELLIX_TRY(store_pack_metadata(folder_, *restore_pack_));
    Snapshot point =
        PELLIX_TRY(make_content_snapshot(folder_, before, *restore_action_, backend_->wall_clock));
    point.pack = restore_pack_;
    next.snapshots.push_back(std::move(point));
    return {};
}

core::Result<State> ContentChange::commit(const State& before, State next, std::string_view action,
                                          std::span<const Item> named) {
    const core::Settings settings = core::current_settings(*backend_);
    // The order is fixed: apply() serializes `next`, so the restore point, the history entry and
    // the pruning must all be in it by then. An error from any of them ends the change before a
    // file has moved.
    const auto landed = [&]() -> core::Result<void> {
        PELLIX_TRY(add_restore_point(before, next, settings));
        append_content_change(next, action, named, core::unix_time_or_zero(backend_->wall_clock));
        prune_snapshot_list(next, settings);
        return apply(next);
    }();
    if (!landed) {
        // A restore point kept for a change that did not land leaves no copies behind, unless the
        // undo failed (what is on the disk is then for the recovery to settle) or the change landed
        // and only the instance record is left for the recovery.
        if (!committed_ && landed.error().code != core::codes::kContentRecovery)
            (void)delete_unreferenced_blobs(folder_, referenced_blobs(before));
        return std::unexpected(landed.error());
    }

    // The change has landed. What follows only tidies up, so a failure of it is not the change's.
    remove_empty_disabled_folders(folder_, before.items);
    if (auto pushed = push_content_activity(*backend_, instance_id_, next.history.back()); !pushed)
        log_after_commit(instance_id_, "the activity entry", pushed.error());
    // Runs after content.json is written, because until then the old state still counts and may
    // list restore points that `next` has dropped. Deleting their blobs earlier would break those
    // points if the change were undone.
    if (auto pruned = delete_unreferenced_blobs(folder_, referenced_blobs(next)); !pruned)
        log_after_commit(instance_id_, "removing unused snapshot files", pruned.error());
    return next;
}

core::Result<void> ContentChange::apply(const State& state) {
    PELLIX_CHECK(!done_);
    // This one text is both hashed for the journal and written as content.json. Serializing a
    // second time would risk different bytes, and recovery would then undo a change that had
    // landed.
    const std::string text = PELLIX_TRY(core::to_pretty_json(content_state_to_json(state)));
    Journal journal;
    journal.work = work_relative_;
    journal.state_sha256 = core::sha256_hex(text);
    for (const auto& [from, to] : leaving_)
        journal.renames.push_back(Rename{from, to});
    for (const auto& [from, to] : renames_)
        journal.renames.push_back(Rename{from, to});
    journal.instance = version_;
    // Must be written before the first rename, or a kill in between would leave moved files that
    // nothing records. If the write itself fails, nothing has moved and the destructor removes the
    // work folder.
    PELLIX_TRY(write_journal(folder_, journal));

    // Counts completed renames only. If the third one fails it is 2, and the undo covers indexes 1
    // and 0.
    std::size_t renamed = 0;
    // Gathers every step up to the commit point, so that a failure in any of them reaches the
    // single undo below.
    const auto run = [&]() -> core::Result<void> {
        PELLIX_TRY(reached(ChangeStep::journal_written));
        for (const Rename& rename : journal.renames) {
            PELLIX_TRY(reached(ChangeStep::before_rename, renamed));
            PELLIX_TRY(rename_free(folder_, rename.from, rename.to));
            ++renamed;
        }
        PELLIX_TRY(reached(ChangeStep::before_commit));
        PELLIX_TRY(core::write_file_atomic(folder_ / kStateFileName, text));
        return {};
    };
    if (auto ran = run(); !ran) {
        done_ = true;
        // The journal is deliberately still there on this return, so the next recovery can try the
        // undo again.
        if (!undo_renames(folder_, journal.renames, renamed)) return std::unexpected(recovery_error(work_));
        (void)core::remove_file_nofollow(folder_ / kChangeJournal);
        // Comes after the journal's removal: if this fails, the folder is no longer named by a
        // journal and a later recovery sweeps it away.
        remove_content_entry(folder_, file_name_of(work_relative_));
        return ran;
    }
    done_ = true;
    // Tells commit() that an error returned from here on does not mean the old state is still in
    // force, so it must not delete the blobs that only the new state refers to.
    committed_ = true;
    (void)reached(ChangeStep::committed);
    // From here on the change has landed; the journal only remembers what is left to tidy.
    journal.committed = true;
    (void)write_journal(folder_, journal);
    // A failure returns with the journal and its version still on disk, which is what lets the
    // next recovery retry the record.
    if (version_) PELLIX_TRY(save_pack_version(*backend_, instance_id_, *version_));
    (void)core::remove_file_nofollow(folder_ / kChangeJournal);
    remove_content_entry(folder_, file_name_of(work_relative_));
    return {};
}

core::Result<void> recover_content_change(core::Backend& backend, std::string_view instance_id,
                                          const fs::path& instance_folder) {
    const fs::path journal_path = PELLIX_TRY(core::validate_relative_path(instance_folder, kChangeJournal));
    if (!is_present(journal_path)) {
        remove_stray_work_folders(instance_folder);
        return {};
    }
    // A journal that can't be read or parsed ends the recovery with an error and stays in place,
    // and begin() fails with it.
    const std::string bytes = PELLIX_TRY(core::read_json_limited(journal_path));
    const core::JsonDocument document = PELLIX_TRY(core::parse_json_strict(bytes));
    Journal journal;
    PELLIX_TRY(core::read_record(document.root(), journal, core::DecodeThroughTables<>{}));
    const std::string prefix = fmt::format("{}/{}", kContentFolder, kChangeFolderPrefix);
    // The work folder must be a direct child of .pellix-content: ".pellix-content/change-1"
    // passes, while ".pellix-content/change-1/x" has a slash after the prefix and is refused.
    if (!journal.work.starts_with(prefix) || journal.work.find('/', prefix.size()) != std::string::npos)
        return std::unexpected(core::BackendError(core::codes::kUnsafePath, "Unsafe content change journal"));
    const fs::path work = PELLIX_TRY(core::validate_relative_path(instance_folder, journal.work));

    // The flag settles it without reading content.json. Otherwise a matching hash means the kill
    // came after the commit point, and any other content means it came before.
    const bool landed =
        journal.committed || PELLIX_TRY(content_state_hash(instance_folder)) == journal.state_sha256;
    // The journal does not say how many renames ran, so the undo is given all of them and skips
    // those whose files are not at their destination.
    if (landed) {
        if (journal.instance) PELLIX_TRY(save_pack_version(backend, instance_id, *journal.instance));
    } else if (!undo_renames(instance_folder, journal.renames, journal.renames.size())) {
        return std::unexpected(recovery_error(work));
    }
    // The journal goes before the sweep. If it can't be removed, the function returns here and the
    // work folder it names is kept.
    PELLIX_TRY(core::remove_file_nofollow(journal_path));
    remove_stray_work_folders(instance_folder);
    return {};
}

void recover_content_changes(core::Backend& backend) {
    // Collected in full before anything is settled, so the state lock is not held during recovery.
    // The set merges ids found both in the catalog and on disk.
    std::set<std::string, std::less<>> ids;
    for (const core::Instance& record : backend.state.lock()->instance_catalog)
        ids.insert(record.id);
    // Folders with a valid instance id are added as well, so an interrupted change is also settled
    // where the catalog has no record.
    for (const fs::path& root : core::instance_roots(backend)) {
        auto folder = core::open_dir_no_follow(root, false);
        if (!folder) continue;
        const auto entries = platform::list_folder_kinds(*folder);
        if (!entries) continue;
        for (const platform::ListedEntry& entry : *entries)
            if (entry.kind == platform::EntryKind::folder && core::check_instance_id(entry.name))
                ids.insert(entry.name);
    }
    for (const std::string& id : ids) {
        const auto folder = core::resolve_instance_dir(backend, id);
        if (!folder || !is_present(*folder / kContentFolder)) continue;
        // One instance that can't be settled does not stop the others. Its staging and pack-update
        // folders are kept too, because the loop moves on before removing them.
        if (auto recovered = recover_content_change(backend, id, *folder); !recovered) {
            fmt::print(stderr, "[content][{}] an interrupted change could not be settled: {}\n", id,
                       recovered.error().message);
            continue;
        }
        // Nothing runs yet, so these hold only what operations killed midway left.
        remove_content_entry(*folder, "staging");
        remove_content_entry(*folder, "pack-update");
    }
}

}  // namespace pellix::content

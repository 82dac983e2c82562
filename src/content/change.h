#pragma once

// One change of an instance's content files that lands whole or not at all.
//
// A change is a list of renames inside the instance folder followed by the new content.json. Files
// that leave the instance are renamed into the change's work folder (.pellix-content/change-<uuid>)
// rather than deleted, and files that arrive are first prepared there, so every step can be undone
// until the new content.json is written. Before the first rename the journal
// .pellix-content/change.json records the renames and the SHA-256 of the content.json text that
// completes the change. That write is the commit point:
// - a failure before it undoes the renames that were made, in reverse order;
// - after a kill, the next change (or recover_content_change) finds the journal: when content.json
//   has the recorded hash the change is finished, otherwise its renames are undone.
// The work folder and the journal go once the change has landed or has been undone.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/settings.h"

namespace pellix::content {

inline constexpr std::string_view kChangeJournal = ".pellix-content/change.json";
inline constexpr std::string_view kChangeFolderPrefix = "change-";

// The pack version an instance record takes when a change with a pack part lands: the version a
// pack update brings (which also settles the record: installed, no update pending, no error), or the
// one a restore point with a pack goes back to.
struct InstancePackVersion {
    std::optional<std::string> version_id;
    std::string version_name;
    std::optional<std::string> loader_version;
    bool settles_update = false;
};

// One change of an instance's content, whoever asks for it: a provider plan, an import, a pack
// update, enabling, disabling or removing items, a rollback. The caller describes the change (the
// files that leave, move and arrive, the content afterwards, its history entry, an optional restore
// point and pack part) and commit() lands it whole: it owns the restore point, the journal, the
// history entry, the pruning of restore points and the tidying up after it.
class ContentChange {
  public:
    // Finishes or undoes what an interrupted change left (recover_content_change), then creates a
    // fresh work folder. The caller holds the instance's busy mark until the change is committed or
    // dropped.
    static core::Result<ContentChange> begin(core::Backend& backend, std::string_view instance_id,
                                             const std::filesystem::path& instance_folder);

    ContentChange(ContentChange&&) noexcept = default;
    ContentChange& operator=(ContentChange&&) noexcept = default;
    ContentChange(const ContentChange&) = delete;
    ContentChange& operator=(const ContentChange&) = delete;
    // A change dropped before commit() removes its work folder.
    ~ContentChange();

    const std::filesystem::path& work_folder() const { return work_; }
    // A fresh path in the work folder, relative to the instance folder, for a file that is moved
    // aside or prepared there.
    std::string work_path(std::string_view label);
    // The regular file at `relative` (inside the instance folder) leaves the instance: it is moved
    // aside into the work folder and goes with it once the change has landed. Nothing there, a folder
    // or a link is left alone and never followed.
    core::Result<void> leave(std::string_view relative);
    // Adds a rename of a regular file; both paths are relative to the instance folder. The
    // destination must be free when the rename runs (its folders are created). Renames run in the
    // order they were added, after the files that leave.
    void move(std::string from, std::string to);
    // Sets the pack version that the instance record takes once the change has landed.
    void set_instance_version(InstancePackVersion version) { version_ = std::move(version); }
    // Keeps a restore point of the content as commit()'s `before` has it, under `action`: when
    // backups before changes are on, and always with a pack part, which it carries together with
    // the pack metadata files as they are now. It enters the state the change commits, so only a
    // change that lands leaves one.
    void keep_restore_point(std::string action, std::optional<PackSnapshot> pack = std::nullopt);

    // Lands the change. `before` is the content as content.json holds it now and `next` the content
    // afterwards (items, held-back pack paths, restore points); the commit adds the restore point, the
    // history entry (`action`, naming `named`) and prunes the restore points beyond the settings.
    // Then the journal is written, the files move and `next` is written as content.json: that write
    // is the commit point. A failure before it undoes the moves (and answers "content_recovery" /
    // "Recovery files preserved at <work folder>" when the undo fails too, the files that could not
    // be put back staying there); a kill is finished or undone by the next recovery. After the commit
    // point the instance record takes its pack version (a failure of that is answered and retried by
    // the next recovery); what follows (the feed entry, emptied disabled-store folders, the blobs no
    // restore point needs) cannot undo the change, and its failures are logged. Answers the state
    // written. Committing twice is a broken assumption.
    core::Result<State> commit(const State& before, State next, std::string_view action,
                               std::span<const Item> named);

  private:
    ContentChange(core::Backend& backend, std::string instance_id, std::filesystem::path folder,
                  std::string work_relative);

    core::Result<void> apply(const State& state);
    core::Result<void> add_restore_point(const State& before, State& next, const core::Settings& settings);

    core::Backend* backend_;
    std::string instance_id_;
    std::filesystem::path folder_;
    std::string work_relative_;  // ".pellix-content/change-<uuid>"
    std::filesystem::path work_;
    std::vector<std::pair<std::string, std::string>> leaving_;
    std::vector<std::pair<std::string, std::string>> renames_;
    std::optional<InstancePackVersion> version_;
    std::optional<std::string> restore_action_;
    std::optional<PackSnapshot> restore_pack_;
    std::size_t next_name_ = 0;
    bool done_ = false;
    bool committed_ = false;
};

// True for the path of an enabled content file, the only places outside .pellix-content where a
// change puts a tracked file: below mods/, shaderpacks/, resourcepacks/ or saves/<world>/datapacks/.
// The text is not checked for links or ".." here; validate_relative_path does that.
bool is_content_file_path(std::string_view path);

// Takes away the disabled-store folders (.pellix-content/disabled/<id>) of the disabled items among
// `items` where they are empty, once their files have left them. Failures are ignored.
void remove_empty_disabled_folders(const std::filesystem::path& instance_folder, std::span<const Item> items);

// Finishes or undoes the change an interrupted operation left in the instance folder (see above)
// and removes work folders that no journal names. Nothing to do is the common case and costs one
// look-up. A failed undo keeps the journal and answers "content_recovery" with the work folder.
core::Result<void> recover_content_change(core::Backend& backend, std::string_view instance_id,
                                          const std::filesystem::path& instance_folder);

// At start, before any command runs: settles what a change killed midway left in each instance
// (recover_content_change), pack part and instance record included, and removes the staging and
// pack update work folders that operations killed midway left, since none runs yet. An instance
// that cannot be settled is reported on standard error and left for the next change to try again.
void recover_content_changes(core::Backend& backend);

}  // namespace pellix::content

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

namespace pellix::content {

inline constexpr std::string_view kChangeJournal = ".pellix-content/change.json";
inline constexpr std::string_view kChangeFolderPrefix = "change-";

// The pack version an instance record goes back to when a restore point with a pack is restored.
struct InstancePackVersion {
    std::optional<std::string> version_id;
    std::string version_name;
    std::optional<std::string> loader_version;
};

class ContentChange {
  public:
    // Finishes or undoes what an interrupted change left (recover_content_change), then creates a
    // fresh work folder. The caller holds the instance's busy mark until the change is applied or
    // dropped.
    static core::Result<ContentChange> begin(core::Backend& backend, std::string_view instance_id,
                                             const std::filesystem::path& instance_folder);

    ContentChange(ContentChange&&) noexcept = default;
    ContentChange& operator=(ContentChange&&) noexcept = default;
    ContentChange(const ContentChange&) = delete;
    ContentChange& operator=(const ContentChange&) = delete;
    // A change dropped before apply() removes its work folder.
    ~ContentChange();

    const std::filesystem::path& work_folder() const { return work_; }
    // A fresh path in the work folder, relative to the instance folder, for a file that is moved
    // aside or prepared there.
    std::string work_path(std::string_view label);
    // Adds a rename of a regular file; both paths are relative to the instance folder. The
    // destination must be free when the rename runs (its folders are created).
    void rename(std::string from, std::string to);
    // Sets the pack version that the instance record takes once the change has landed.
    void set_instance_version(InstancePackVersion version) { version_ = std::move(version); }

    // Writes the journal, runs the renames, writes `state` as content.json and then the instance
    // record's pack version. A failure before content.json is written undoes the renames; when the
    // undo fails too the answer is "content_recovery" / "Recovery files preserved at <work folder>"
    // and the files that could not be put back stay there. A failure of the instance record after
    // the commit is returned and retried by the next recovery. Applying twice is a broken assumption.
    core::Result<void> apply(const State& state);

  private:
    ContentChange(core::Backend& backend, std::string instance_id, std::filesystem::path folder,
                  std::string work_relative);

    core::Backend* backend_;
    std::string instance_id_;
    std::filesystem::path folder_;
    std::string work_relative_;  // ".pellix-content/change-<uuid>"
    std::filesystem::path work_;
    std::vector<std::pair<std::string, std::string>> renames_;
    std::optional<InstancePackVersion> version_;
    std::size_t next_name_ = 0;
    bool done_ = false;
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

}  // namespace pellix::content

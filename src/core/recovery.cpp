/*
 * Brings an instance root back to a settled state by working through its leftover journal folders
 * one after another. The scan collects their names, then each journal's record gives the instance
 * id, `previous` is moved back if that instance's folder is missing, and the journal is deleted.
 * Restoring renames by path, while deleting goes entry by entry through opened folder descriptors.
 * An error ends the scan, and journals not yet reached stay on disk for another call.
 */
#include "core/recovery.h"

#include <string>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/instance_registry.h"
#include "core/json.h"
#include "core/paths.h"
#include "platform/fs.h"

namespace pellix::core {

namespace fs = std::filesystem;
using platform::exists_following_links;

namespace {

// Calls remove_tree_at for each name, which calls back here for subfolders, so one descriptor
// stays open per level of depth. The first failure stops it, with earlier entries already gone.
platform::IoResult<void> remove_contents(const platform::UniqueFd& folder) {
    auto names = platform::list_folder_names(folder);
    if (!names) return std::unexpected(std::move(names).error());
    for (const std::string& name : *names) {
        auto removed = remove_tree_at(folder, name);
        if (!removed) return removed;
    }
    return {};
}

// The instance id named by a journal record.
Result<std::string> journal_instance_id(const fs::path& file) {
    const std::string bytes = PELLIX_TRY(read_json_limited(file));
    const JsonDocument document = PELLIX_TRY(parse_json_strict(bytes));
    const nlohmann::json& value = document.value();
    const BackendError invalid(core::codes::kStorage, "Invalid transaction journal");
    if (!value.is_object()) return std::unexpected(invalid);
    const auto id = value.find("id");
    if (id == value.end() || !id->is_string()) return std::unexpected(invalid);
    return id->get<std::string>();
}

Result<void> recover_journal(const fs::path& root, const platform::UniqueFd& root_fd,
                             const std::string& name) {
    const fs::path journal = root / name;
    const fs::path record_path = journal / kJournalFileName;
    std::error_code ec;
    const auto record_status = fs::status(record_path, ec);
    // A journal whose record cannot be examined or is a folder counts as success and stays on
    // disk, so the scan moves on to the next one.
    if (ec || fs::is_directory(record_status)) return {};
    // The status above follows links, so the entry itself is looked at here; a record that is a
    // link also leaves the journal untouched.
    if (fs::is_symlink(fs::symlink_status(record_path, ec)) || ec) return {};

    const std::string id = PELLIX_TRY(journal_instance_id(record_path));
    // Only a single well-formed instance id may name the folder a restore renames into.
    PELLIX_TRY(check_instance_id(id));
    const fs::path target = PELLIX_TRY(validate_relative_path(root, id));

    const fs::path previous = journal / kJournalPreviousName;
    // When both folders exist, the live one wins and `previous` goes with the journal. A failed
    // rename returns before the deletion below, which would otherwise destroy the old copy.
    if (exists_following_links(previous) && !exists_following_links(target))
        PELLIX_TRY(rename_checked(previous, target));

    return from_io(remove_tree_at(root_fd, name));
}

}  // namespace

platform::IoResult<void> remove_tree_at(const platform::UniqueFd& parent, std::string_view name) {
    const platform::FileInfo info = PELLIX_TRY(platform::entry_info_at(parent, name));
    if (info.kind != platform::EntryKind::folder) return platform::remove_file_at(parent, name);
    const platform::UniqueFd folder = PELLIX_TRY(platform::open_folder_at(parent, name));
    // The contents go first because a folder can only be removed once it is empty.
    PELLIX_TRY(remove_contents(folder));
    return platform::remove_folder_at(parent, name);
}

Result<void> scan_leftover_journals(const fs::path& root) {
    std::error_code ec;
    const auto root_status = fs::status(root, ec);
    if (ec || !fs::is_directory(root_status)) return {};
    const auto root_link_status = fs::symlink_status(root, ec);
    if (ec || fs::is_symlink(root_link_status)) return {};

    // List first, then act: a restore adds entries to the root while it is scanned.
    std::vector<std::string> journals;
    fs::directory_iterator it(root, ec);
    if (ec) return std::unexpected(io_error_to_backend(platform::IoError::from_errno(ec.value())));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto entry_status = it->symlink_status(ec);
        if (ec) break;
        // The status is that of the entry itself, so a link to a folder is skipped even if its
        // name has the prefix.
        if (!fs::is_directory(entry_status)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() < kJournalPrefix.size() || !name.starts_with(kJournalPrefix)) continue;
        journals.push_back(name);
    }
    // A failed increment turns the iterator into the end iterator, which can end the loop before
    // its own check; `ec` still tells a partial listing from a full one. No journal has been
    // touched at this point.
    if (ec) return std::unexpected(io_error_to_backend(platform::IoError::from_errno(ec.value())));

    if (journals.empty()) return {};
    const platform::UniqueFd root_fd = PELLIX_TRY(open_dir_no_follow(root, false));
    for (const std::string& name : journals)
        PELLIX_TRY(recover_journal(root, root_fd, name));
    return {};
}

}  // namespace pellix::core

#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace pellix::core {

inline constexpr std::string_view kJournalPrefix = ".activity-";
inline constexpr std::string_view kJournalFileName = "transaction.json";
inline constexpr std::string_view kJournalPreviousName = "previous";

// Repairs what interrupted instance transactions left in one instance root: for every journal
// folder ".activity-*" holding a transaction.json, puts the old live folder back from `previous`
// when the live folder is missing, then deletes the journal. A root that is missing, not a folder
// or a link is left alone. The first damaged journal or failed repair is returned and ends the scan.
Result<void> scan_leftover_journals(const std::filesystem::path& root);

// Removes the entry `name` of an opened folder and, when it is a folder, everything below it,
// without following any link (a link is removed as itself).
platform::IoResult<void> remove_tree_at(const platform::UniqueFd& parent, std::string_view name);

}  // namespace pellix::core

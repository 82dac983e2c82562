#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"
#include "modpacks/install_error.h"
#include "platform/unique_fd.h"

// Copying the override trees of a `.mrpack` archive ("overrides/", then "client-overrides/") into
// the staging folder of an install.
namespace pellix::modpacks {

inline constexpr std::string_view kOverridesPrefix = "overrides/";
inline constexpr std::string_view kClientOverridesPrefix = "client-overrides/";

inline constexpr std::uint64_t kMaxExpansionEntries = 200'000;
inline constexpr std::uint64_t kMaxExpansionEntryBytes = 4ull << 30;
inline constexpr std::uint64_t kMaxExpansionBytes = 32ull << 30;

inline constexpr std::string_view kEntryTooLongMessage = "Archive entry exceeds declared size";
inline constexpr std::string_view kEntryTooShortMessage = "Archive entry is shorter than declared";

// What the expansion says when the ZIP reader itself fails: when the archive cannot be read as a
// ZIP archive at all, and when the header of one of its entries cannot be read. An empty text
// leaves the reader's own. A text given here becomes the record's message, and the reader's own
// text stays its cause.
struct ArchiveReadTexts {
    std::string_view unreadable_archive;
    std::string_view unreadable_entry;
};

// `relative` joined to `root` once check_reserved_instance_path accepts it; a refusal carries the
// stage, its message and `path` = the relative path.
InstallResult<std::filesystem::path> check_pack_destination(const std::filesystem::path& root,
                                                            std::string_view relative,
                                                            std::string_view stage);

// Writes every entry of the archive whose name starts with `prefix` to the same relative path
// below `root`, replacing a regular file already there. A first pass checks the whole archive
// (entry count, declared sizes, paths, links, destinations that differ only in ASCII case) before
// anything is written; the second writes each file directly in 128 KiB chunks, with no flush and
// no temporary name, since the whole folder is renamed into place afterwards. An entry that yields
// more or fewer bytes than it declares fails the expansion. A set `cancel` flag (when given) stops
// it between entries and chunks. Failures carry `stage`, a cancel stage "cancelled". The relative
// names of the files written go to `written` when given.
InstallResult<void> extract_archive_prefix(const platform::UniqueFd& archive,
                                           const std::filesystem::path& root, std::string_view prefix,
                                           std::string_view stage, const core::CancelFlag* cancel,
                                           std::vector<std::string>* written = nullptr,
                                           const ArchiveReadTexts& texts = {});

}  // namespace pellix::modpacks

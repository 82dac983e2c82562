#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.h"

namespace pellix::core {

// One filter of a file dialog: a display name and the extensions it shows (without dots).
struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// What the user chose in a file dialog: a file-system path, or a location of another kind that the
// shell could not turn into one (kept as text for diagnostics only).
struct DialogChoice {
    std::optional<std::filesystem::path> path;
    std::string location;
};

// The shell's native file dialogs in their blocking form. They run on the blocking pool, never on
// the interface's thread; nullopt when the user cancels. Tests hand in scripted answers.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    virtual std::optional<DialogChoice> open_file(std::span<const DialogFilter> filters) = 0;
    // Several existing files, in the order the dialog gives them.
    virtual std::optional<std::vector<DialogChoice>> open_files(std::span<const DialogFilter> filters) = 0;
    // Where to write a new file; `suggested_name` is the file name the dialog offers first.
    virtual std::optional<DialogChoice> save_file(std::span<const DialogFilter> filters,
                                                  std::string_view suggested_name) = 0;
    virtual std::optional<DialogChoice> pick_folder(std::string_view title) = 0;
};

// The folders the web view's asset protocol may serve. Admissions only widen the scope and last until
// the program exits.
class AssetScope {
  public:
    virtual ~AssetScope() = default;
    virtual platform::IoResult<void> allow_directory(const std::filesystem::path& folder, bool recursive) = 0;
};

// Opens a file with the program the system associates with it, or a folder in the file manager.
class PathOpener {
  public:
    virtual ~PathOpener() = default;
    virtual platform::IoResult<void> open_path(const std::filesystem::path& path) = 0;
};

}  // namespace pellix::core

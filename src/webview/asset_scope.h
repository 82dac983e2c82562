#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.h"

// The folders whose files the page may display through the asset protocol. The scope starts with
// the manifest's fixed patterns and widens at run time as instance folders are admitted; nothing
// is ever removed. Guarded by its own lock: the protocol handler reads it while setup and commands
// widen it.
namespace pellix::webview {

// Matches an absolute path against a pattern of "/"-separated components, where "*" in a component
// matches any text within that one component and a component "**" matches any number of
// components (none included). Both must be absolute.
bool path_pattern_matches(std::string_view pattern, std::string_view path);

class AssetScope {
  public:
    AssetScope() = default;
    // The manifest's patterns, with "$LOCALDATA" replaced by the per-user data base folder.
    static std::vector<std::string> manifest_patterns(const std::filesystem::path& local_data_base);
    explicit AssetScope(std::vector<std::string> patterns);

    // Admits the folder and everything below it. The folder's own name is taken literally, so a
    // folder named with "*" widens nothing else. A relative path, or one holding "." or ".."
    // components, is refused (false).
    bool allow_directory(const std::filesystem::path& folder);

    // True when the path is absolute, holds no "." or ".." or empty component, ends in a file name
    // that a managed path may hold (core::is_safe_relative_text), and lies inside the scope.
    bool allows(std::string_view path) const;

    // Reads a file of the scope. The path is opened from the root down without following any link,
    // so a link inside an admitted folder — to a file or a folder, pointing in or out — is refused,
    // as is anything but a regular file and a file above `max_size` bytes. A path outside the scope
    // is refused with a permission error before anything is opened.
    platform::IoResult<std::string> read(std::string_view path, std::uint64_t max_size = 512ull << 20) const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> patterns_;
    std::vector<std::string> trees_;  // admitted folders, lexically normal, without a trailing "/"
};

}  // namespace pellix::webview

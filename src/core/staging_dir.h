#pragma once

#include <filesystem>

#include "platform/io_error.h"

namespace pellix::core {

// Removes a folder and everything below it. Every component of the path is opened without following
// links, and links inside the tree are removed as themselves, so nothing outside the folder is ever
// touched. A missing folder, or a path through a link, is an error and removes nothing.
platform::IoResult<void> remove_dir_safe(const std::filesystem::path& folder);

// Owns a work folder that must not outlive the operation that made it: dropping the guard removes
// the folder tree with remove_dir_safe and ignores every failure (a folder already moved into place
// elsewhere is simply gone). Make it right after the folder is created, so that every early return
// cleans up. Move-only.
class StagingDir {
  public:
    explicit StagingDir(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~StagingDir();
    StagingDir(StagingDir&& other) noexcept;
    StagingDir& operator=(StagingDir&&) = delete;
    StagingDir(const StagingDir&) = delete;
    StagingDir& operator=(const StagingDir&) = delete;

    const std::filesystem::path& path() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

}  // namespace pellix::core

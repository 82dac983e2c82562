#pragma once

#include <filesystem>

#include "platform/io_error.h"

// The work folders of pack installs and imports: made one name at a time below a folder that must
// exist, removed as whole trees without ever following a link.
namespace pellix::modpacks {

// Creates exactly `folder`: its parent must exist (it is opened without following links and
// without creating anything) and nothing may stand at its name yet.
platform::IoResult<void> make_dir_checked(const std::filesystem::path& folder);

// Removes the folder tree at `folder`, links inside it removed as themselves. The path is opened
// from the root down without following links; a missing folder is an error and removes nothing.
platform::IoResult<void> remove_work_folder(const std::filesystem::path& folder);

}  // namespace pellix::modpacks

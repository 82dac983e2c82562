#pragma once

#include <string_view>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

// What unpacking an archive needs beyond the confined primitives of fs.h. The same rules hold: a
// single name inside an opened folder, never a link followed, a bad name refused with
// IoError::unsafe_path().
namespace pellix::platform {

// Creates a symbolic link `name` in `folder` whose content is `target`. Nothing is replaced.
IoResult<void> make_symlink_at(const UniqueFd& folder, std::string_view name, std::string_view target);

// Gives the regular file `from_name` in `from_folder` the further name `to_name` in `to_folder`.
// A link at `from_name` is linked itself, never followed. Nothing is replaced.
IoResult<void> make_hard_link_at(const UniqueFd& from_folder, std::string_view from_name,
                                 const UniqueFd& to_folder, std::string_view to_name);

}  // namespace pellix::platform

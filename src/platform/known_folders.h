#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/io_error.h"

namespace pellix::platform {

// The folder under which per-user application data lives: $XDG_DATA_HOME when it is an absolute
// path, else $HOME/.local/share. Canonical (no links, no "." or ".."); worked out once per process,
// so later changes of the environment or of links above it have no effect. The launcher's own data
// folder is "Pellix" inside it.
const IoResult<std::filesystem::path>& local_data_base();

// The user's profile folder: $HOME when it is an absolute path, else the home folder of the user's
// account entry. Canonical; worked out once per process.
const IoResult<std::filesystem::path>& profile_folder();

// The home folder of the user's account entry as the account database spells it (not made
// canonical, not required to exist); not_found when the entry names none.
IoResult<std::filesystem::path> account_home_folder();

// The uncached forms, given the values of the environment variables (absent when unset).
IoResult<std::filesystem::path> resolve_local_data_base(std::optional<std::string_view> xdg_data_home,
                                                        std::optional<std::string_view> home);
IoResult<std::filesystem::path> resolve_profile_folder(std::optional<std::string_view> home);

// The canonical form of an absolute path. The existing part is resolved with realpath; a missing
// tail is appended as it stands (it holds no link yet), and a "." or ".." in that tail is refused.
IoResult<std::filesystem::path> canonical_existing_prefix(const std::filesystem::path& path);

}  // namespace pellix::platform

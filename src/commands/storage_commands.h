#pragma once

#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "core/error.h"
#include "core/runtime.h"
#include "core/shell_services.h"

namespace pellix::core {
class Backend;
}

// The storage section of the settings page. Each body runs its work on the blocking pool and
// waits for it; none takes a busy mark or starts a task (the storage operations exclude running
// work themselves).
namespace pellix::commands {

// The folder the user picked, as text; null when cancelled. "storage_path" / "Invalid folder" for a
// choice that is not a file-system path.
core::Result<nlohmann::json> choose_storage_folder(core::Runtime& runtime, core::FileDialogs& dialogs);

// {path, migrated, retained_originals}, or the usage report when `path` is the current folder.
struct ChangeStorageArgs {
    std::string path;
    bool migrate = false;
};
template <>
struct ArgFields<ChangeStorageArgs> {
    static constexpr auto fields = std::tuple{
        arg("path", &ChangeStorageArgs::path),
        arg("migrate", &ChangeStorageArgs::migrate),
    };
};
core::Result<nlohmann::json> change_storage(core::Runtime& runtime, core::Backend& backend,
                                            core::AssetScope* scope, const ChangeStorageArgs& args);

core::Result<nlohmann::json> storage_usage(core::Runtime& runtime, core::Backend& backend);

// null once the download cache is empty.
core::Result<nlohmann::json> clear_download_cache(core::Runtime& runtime, core::Backend& backend);

}  // namespace pellix::commands

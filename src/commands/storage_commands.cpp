/*
 * Answers the storage settings commands by handing each one's work to run_blocking and returning
 * its result as JSON. The folder dialog is used directly here, while moving, measuring and
 * clearing are left to the storage functions. The lambdas hold references to the caller's objects,
 * which is sound only because run_blocking waits for them to finish.
 */
#include "commands/storage_commands.h"

#include <string>

#include "commands/blocking.h"
#include "core/backend.h"
#include "core/utf8.h"
#include "storage/relocation.h"
#include "storage/usage.h"

namespace pellix::commands {

core::Result<nlohmann::json> choose_storage_folder(core::Runtime& runtime, core::FileDialogs& dialogs) {
    return run_blocking(
        runtime, core::BackendError(core::codes::kStorage, "Folder picker failed"),
        [&dialogs]() -> core::Result<nlohmann::json> {
            const auto choice = dialogs.pick_folder("Pellix \u2014 Instance storage");
            // An empty choice is a cancelled dialog and no error; a choice without a path is one
            // the user made but that can't be used, so it is refused.
            if (!choice) return nlohmann::json(nullptr);
            if (!choice->path)
                return std::unexpected(core::BackendError(core::codes::kStoragePath, "Invalid folder"));
            // JSON text must be UTF-8 and nlohmann's dump throws on other bytes, so the path is
            // converted first.
            return nlohmann::json(core::utf8_lossy(choice->path->string()));
        });
}

core::Result<nlohmann::json> change_storage(core::Runtime& runtime, core::Backend& backend,
                                            core::AssetScope* scope, const ChangeStorageArgs& args) {
    return run_blocking(runtime, core::BackendError(core::codes::kStorage, "Storage migration failed"),
                        [&backend, scope, target = args.path, migrate = args.migrate] {
                            return storage::relocate_storage(backend, scope, target, migrate);
                        });
}

core::Result<nlohmann::json> storage_usage(core::Runtime& runtime, core::Backend& backend) {
    return run_blocking(runtime, core::BackendError(core::codes::kStorage, "Storage scan failed"),
                        [&backend] { return storage::storage_usage_report(backend); });
}

core::Result<nlohmann::json> clear_download_cache(core::Runtime& runtime, core::Backend& backend) {
    return run_blocking(runtime, core::BackendError(core::codes::kStorage, "Cache cleanup failed"),
                        [&backend]() -> core::Result<nlohmann::json> {
                            // A failed cleanup returns its error from here, so null is answered
                            // only after success.
                            PELLIX_TRY(storage::clear_download_cache_blocking(backend));
                            return nlohmann::json(nullptr);
                        });
}

}  // namespace pellix::commands

/*
 * Creates, prepares and launches instances. Each command takes its busy marks, starts a task whose
 * context carries the cancel flag, does the work and then ends the task, also when the work
 * failed. Creating and preparing work inside an instance transaction and share
 * prepare_instance_runtime, which gets the game version, Java and the icon ready and saves the
 * record. Launching uses no transaction and leaves the start itself to a hook from the options.
 */
#include "commands/instance_commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "commands/instance_transaction.h"
#include "commands/tracked_operation.h"
#include "core/activity.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "core/operation_progress.h"
#include "core/paths.h"
#include "core/store.h"
#include "core/tasks.h"
#include "core/transaction.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "game/loader_catalog.h"
#include "java/java_provision.h"
#include "net/cancellable.h"
#include "net/download_engine.h"
#include "net/image_cache.h"
#include "net/shared_clients.h"

namespace pellix::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 7> kInstanceSubfolders = {
    "mods", "config", "resourcepacks", "shaderpacks", "saves", "screenshots", "logs"};
// Compared as exact text, so "Fabric" is refused where "fabric" passes.
constexpr std::array<std::string_view, 5> kLoaders = {"vanilla", "fabric", "quilt", "forge", "neoforge"};
// Counted in code points by character_count, whereas the version limit counts bytes; for version
// texts the two agree, since only ASCII passes.
constexpr std::size_t kMaxNameCharacters = 256;
constexpr std::size_t kMaxVersionBytes = 96;

// Unlike std::isalnum this does not depend on the locale and is defined for negative char values,
// which the bytes of non-ASCII text can be.
bool is_ascii_alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// 1 to 96 bytes, each an ASCII letter or digit or one of `extra`.
bool is_version_text(std::string_view text, std::string_view extra) {
    if (text.empty() || text.size() > kMaxVersionBytes) return false;
    // With ".-_" as `extra`, "1.20.1" passes and "1.20+1" fails at the plus sign.
    return std::ranges::all_of(text,
                               [&](char c) { return is_ascii_alnum(c) || extra.find(c) != extra.npos; });
}

// utf8_next_code_point moves `at` on when it can read a code point. Where it cannot, the loop
// steps over one byte, so a broken byte counts as one character and the loop still ends. "Zoë" has
// four bytes and gives 3.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        if (!core::utf8_next_code_point(text, at)) ++at;
    }
    return count;
}

// One error for a malformed game version, an unknown loader and a missing or malformed loader
// version, so check_create_request answers them alike.
core::BackendError unsupported_version() {
    return core::BackendError(core::codes::kLoaderIncompatible,
                              "Choose a supported Minecraft and loader version");
}

// The loader version must be one the loader's catalogue lists for the game version.
core::Result<void> check_loader_available(CommandServices& services, const CreateInstanceRequest& request,
                                          const core::CancelFlag& cancel) {
    // Vanilla has no catalogue to ask. For the other loaders the dereference below relies on
    // check_create_request having run first, as it refuses a request without a loader version.
    if (request.loader == "vanilla") return {};
    const std::string& wanted = *request.loader_version;
    // The lookup owns copies of what it needs and watches the flag it is handed, so it refers to
    // nothing in this frame.
    auto listed = net::run_cancellable(
        cancel, services.runtime.workers,
        [backend = services.backend, endpoints = services.options.game_endpoints,
         minecraft = request.minecraft, loader = request.loader](const core::CancelFlag& abandoned) {
            return game::list_loader_versions(*backend, endpoints, minecraft, loader, abandoned);
        });
    if (!listed) return std::unexpected(std::move(listed).error());
    // An entry matches when its loader.version is exactly the wanted text:
    // {"loader":{"version":"0.15.0"}} matches "0.15.0" but not "0.15". Entries of another shape
    // are passed over, and a reply that is no array matches nothing.
    const bool found = listed->is_array() && std::ranges::any_of(*listed, [&](const nlohmann::json& entry) {
                           if (!entry.is_object()) return false;
                           const auto loader = entry.find("loader");
                           if (loader == entry.end() || !loader->is_object()) return false;
                           const auto version = loader->find("version");
                           return version != loader->end() && version->is_string() &&
                                  version->get_ref<const std::string&>() == wanted;
                       });
    if (found) return {};
    return std::unexpected(core::BackendError(
        core::codes::kLoaderIncompatible,
        request.loader + " " + wanted + " is not available for Minecraft " + request.minecraft));
}

// The new folder with its standard sub-folders, created without following links.
core::Result<fs::path> create_instance_folder(core::Backend& backend, std::string_view id) {
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, id));
    // The path is checked before the first folder is made, and the instance folder comes before
    // its sub-folders, which need it as parent. A failure on the way returns at once; undoing what
    // was made is left to the caller's transaction.
    PELLIX_TRY(core::check_safe_path(folder, true));
    PELLIX_TRY(core::open_dir_no_follow(folder, true));
    for (std::string_view sub : kInstanceSubfolders)
        PELLIX_TRY(core::open_dir_no_follow(folder / sub, true));
    return folder;
}

bool path_exists(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    const auto status = fs::symlink_status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

}  // namespace

// The shared part of create_instance and prepare_instance, which both call it inside
// run_in_instance_transaction. It changes a loaded copy of the record and saves it once, at the
// very end, so an earlier failure or cancel leaves the record as it was loaded.
core::Result<core::Instance> prepare_instance_runtime(
    CommandServices& services, std::string_view instance_id, bool repair,
    const std::shared_ptr<core::OperationContext>& context) {
    core::Backend& backend = *services.backend;
    PELLIX_TRY(context->cancel_flag.check());
    core::Instance instance = PELLIX_TRY(core::load_instance(backend, instance_id));

    // Tested before the Java detection, so a build without this hook starts no JVM for nothing.
    if (!services.options.prepare_version)
        return std::unexpected(core::BackendError(
            core::codes::kUnavailable, "Game version preparation is not available in this build yet"));
    // Each Java probe starts a JVM. Unless a Java of the user's own is set, detection starts now and
    // its first probe runs while the game files are checked or fetched; it waits there for the
    // major version the game needs.
    std::optional<java::EarlyJavaDetection> early_java;
    // A Java set for the instance or in the settings, either one, leaves early_java empty, and
    // ensure_operation_java then gets a null pointer.
    if (const core::Settings settings = core::current_settings(backend);
        !instance.overrides.java && !settings.java_path)
        early_java.emplace(services.runtime, backend.data_dir, services.options.java_search,
                           java::ProbeOptions{.cancel = context->cancel_flag});
    // Java can be settled only after this call, because the major version it needs is the result.
    // This is also the one step that `repair` affects.
    const std::uint32_t java_major =
        PELLIX_TRY(services.options.prepare_version(backend, instance, context, repair));

    const net::DownloadServices downloads = services.downloads();
    PELLIX_TRY(java::ensure_operation_java(backend, downloads, services.options.java_search,
                                           core::progress_of(context), core::current_settings(backend),
                                           instance, java_major, early_java ? &*early_java : nullptr));
    PELLIX_TRY(context->cancel_flag.check());

    // A remote icon is replaced by its copy in the image cache, which the interface shows through
    // the asset protocol. A missing or unreachable icon never fails the preparation: the record
    // keeps its address and the next preparation tries again.
    if (instance.icon) {
        auto local = net::run_cancellable(
            context->cancel_flag, services.runtime.workers,
            [backend = services.backend, icon = *instance.icon](const core::CancelFlag& abandoned) {
                return net::localize_remote_image(net::http_clients_of(*backend), backend->data_dir, icon,
                                                  abandoned);
            });
        if (local) instance.icon = std::move(*local);
    }
    // Needed although the icon step watches the flag too: that step's failure is dropped, a cancel
    // included, and without this test a cancelled run would go on to mark the instance ready.
    PELLIX_TRY(context->cancel_flag.check());

    // Set only when version files and Java are in place; it replaces the "installing" of a new
    // instance, and an error left from an earlier attempt is cleared.
    instance.status = "ready";
    instance.error.reset();
    PELLIX_TRY(core::save_instance(backend, instance));
    return instance;
}

core::Result<JsonText> prepare_instance(CommandServices& services, const PrepareInstanceArgs& args) {
    const std::string& id = args.id;
    const bool repair = args.repair;
    const std::optional<std::string>& task_id = args.task_id;
    // Gives an id without a record an early error and the task its name. The record that gets
    // changed is loaded again under the mark by prepare_instance_runtime.
    const core::Instance instance = PELLIX_TRY(core::load_instance(*services.backend, id));
    BusyMarks marks = PELLIX_TRY(mark_operation_busy(services.backend, std::nullopt, id));
    const auto context = PELLIX_TRY(
        start_instance_task(services, marks, id, repair ? "repair" : "install", instance.name, task_id));

    // The transaction is an argument, so it has ended before finish_operation ends the task,
    // whether it succeeded or not. The lambda returns no record; the instance in the reply is the
    // one run_in_instance_transaction hands back.
    auto outcome = finish_operation(
        *context, marks,
        run_in_instance_transaction(services, id, true, *context, [&]() -> core::Result<void> {
            PELLIX_TRY(prepare_instance_runtime(services, id, repair, context));
            return {};
        }));
    if (!outcome) return std::unexpected(std::move(outcome).error());
    return as_json_text(core::serialize_instance_compact(*outcome));
}

core::Result<std::uint32_t> launch_instance(CommandServices& services, const LaunchInstanceArgs& args) {
    const std::string& id = args.id;
    const std::optional<std::string>& task_id = args.task_id;
    const core::Instance instance = PELLIX_TRY(core::load_instance(*services.backend, id));
    BusyMarks marks = PELLIX_TRY(mark_operation_busy(services.backend, std::nullopt, id));
    const auto context =
        PELLIX_TRY(start_instance_task(services, marks, id, "launch", instance.name, task_id));

    // Collects the early returns: a missing hook or a failed load ends only this lambda, and
    // finish_task, the event and the release below still run.
    core::Result<std::uint32_t> outcome = [&]() -> core::Result<std::uint32_t> {
        if (!services.options.launch_game)
            return std::unexpected(core::BackendError(core::codes::kUnavailable,
                                                      "Launching is not available in this build yet"));
        // The record the game's start saves is the one read under the mark: an edit that landed
        // before the mark was taken stays.
        const core::Instance current = PELLIX_TRY(core::load_instance(*services.backend, id));
        return services.options.launch_game(services.backend, current, services.app(), context);
    }();
    core::finish_task(*context, outcome);
    // The task's end announced a change already; the game's start changed the instance once more.
    services.app()->emit("instances-changed", "null");
    // Comes last, so the instance stays marked until the task's end and the change have been
    // announced.
    marks.release();
    return outcome;
}

// Returns the id of the new instance, either the one requested or a fresh UUID. It touches no
// files and takes no marks, so a bad request is refused before create_instance has begun anything.
core::Result<std::string> check_create_request(const CreateInstanceRequest& request) {
    // Only the blank test uses the trimmed name. The length is that of the name as sent, so 250
    // letters with 10 spaces around them are too long.
    if (core::trim_unicode_whitespace(request.name).empty() ||
        character_count(request.name) > kMaxNameCharacters)
        return std::unexpected(
            core::BackendError(core::codes::kInstance, "Instance name required (up to 256 characters)"));
    if (!is_version_text(request.minecraft, ".-_")) return std::unexpected(unsupported_version());
    if (std::ranges::find(kLoaders, request.loader) == kLoaders.end())
        return std::unexpected(unsupported_version());
    // The plus sign is allowed here but not in a game version: "0.5.0+build" can name a loader
    // version only.
    if (request.loader != "vanilla" &&
        (!request.loader_version || !is_version_text(*request.loader_version, "+.-_")))
        return std::unexpected(unsupported_version());
    // An id sent by the page lets a repeated request name the same instance, which create_instance
    // then refuses as a duplicate. Without one, each call gets an id of its own.
    if (!request.request_id) return core::new_uuid_v4();
    if (!core::is_uuid_text(*request.request_id))
        return std::unexpected(core::BackendError(core::codes::kInstance, "Invalid creation request ID"));
    return *request.request_id;
}

core::Result<JsonText> create_instance(CommandServices& services, const CreateInstanceRequest& request) {
    core::Backend& backend = *services.backend;
    const std::string id = PELLIX_TRY(check_create_request(request));
    const std::string name(core::trim_unicode_whitespace(request.name));

    // Besides the id this marks a key common to all creations, where preparing and launching pass
    // none.
    BusyMarks marks = PELLIX_TRY(mark_operation_busy(services.backend, core::kCreateInstanceKey, id));
    const fs::path live_folder = PELLIX_TRY(core::resolve_instance_dir(backend, id));
    // Has to be asked before the transaction, in which create_instance_folder makes a folder for
    // this same id.
    const bool existed = path_exists(live_folder);
    const auto context =
        PELLIX_TRY(start_instance_task(services, marks, id, "install", name, request.task_id));

    // Refused only once the task exists, so the duplicate ends as a failed task the page can
    // follow. No transaction is opened on this path, and the folder already there is left alone.
    if (existed) {
        core::Result<void> duplicate = std::unexpected(core::BackendError(
            core::codes::kContentDuplicate, "This creation request already has an instance"));
        duplicate = finish_operation(*context, marks, std::move(duplicate));
        return std::unexpected(std::move(duplicate).error());
    }

    core::Result<core::Instance> outcome =
        run_in_instance_transaction(services, id, false, *context, [&]() -> core::Result<void> {
            // Comes first in the transaction, so a loader version that is not listed ends the
            // creation before folders or a record are made.
            PELLIX_TRY(check_loader_available(services, request, context->cancel_flag));
            const fs::path folder = PELLIX_TRY(create_instance_folder(backend, id));

            core::Instance record = core::instance_defaults(backend.wall_clock);
            record.id = id;
            record.name = name;
            record.provider = "vanilla";
            record.minecraft = request.minecraft;
            record.loader = request.loader;
            record.loader_version = request.loader_version;
            record.directory = folder.string();
            record.status = "installing";
            // Under the transaction this writes only the staging folder's record: the catalogue
            // learns of the instance at commit, so a failed or cancelled creation leaves no entry.
            PELLIX_TRY(core::save_instance(backend, std::move(record)));

            // Loads the record by its id, so the save above must come first; on success it saves
            // the record again as "ready".
            PELLIX_TRY(prepare_instance_runtime(services, id, false, context));
            return {};
        });

    // Runs before the error test, so that a failed or cancelled creation also ends its task.
    outcome = finish_operation(*context, marks, std::move(outcome));
    if (!outcome) return std::unexpected(std::move(outcome).error());
    return as_json_text(core::serialize_instance_compact(*outcome));
}

}  // namespace pellix::commands

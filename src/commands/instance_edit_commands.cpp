/*
 * Saves the edits made to an instance, deletes an instance and opens its folders. Update and
 * delete take the instance's busy mark before they load the record and hold it until they return,
 * so no other marked operation changes the instance in between. An update passes the sent
 * overrides through its checks and writes once at the end, while a delete settles where the folder
 * really lies before it reads or removes anything. Opening a folder takes no mark, since it
 * changes nothing.
 */
#include "commands/instance_edit_commands.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>

#include "commands/launch_setting_checks.h"
#include "core/activity.h"
#include "core/backend.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/staging_dir.h"
#include "core/utf8.h"
#include "launch/memory_plan.h"

namespace pellix::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 7> kOpenableFolders = {
    "mods", "config", "saves", "resourcepacks", "shaderpacks", "screenshots", "logs"};

// The path must exist, since canonical fails otherwise; the error_code overload makes that failure
// a returned error instead of an exception.
core::Result<fs::path> canonical_path(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    if (ec) return std::unexpected(core::io_error_to_backend(platform::IoError::from_errno(ec.value())));
    return resolved;
}

// The folder must be a direct child of the folder that holds it once every link is resolved: an
// instance folder that is a link to somewhere else is not ours to remove.
core::Result<fs::path> managed_instance_folder(const fs::path& folder) {
    const fs::path parent = PELLIX_TRY(canonical_path(folder.parent_path()));
    const fs::path resolved = PELLIX_TRY(canonical_path(folder));
    // Both sides are canonical, so a link higher up in the path changes both alike and does not
    // matter. With /data/instances/a linking to /mnt/b, the resolved folder is /mnt/b, its parent
    // /mnt differs from /data/instances, and the folder is refused.
    if (!std::ranges::equal(resolved.parent_path(), parent))
        return std::unexpected(
            core::BackendError(core::codes::kUnsafePath, "Instance is outside the managed root"));
    return resolved;
}

// Refuses the editable members that no launch could use, before anything asks the user.
core::Result<core::Overrides> checked_overrides(const CommandServices& services, const core::Instance& sent,
                                                const core::Settings& settings) {
    core::Overrides overrides = sent.overrides;
    if (overrides.memory_mode && *overrides.memory_mode != "auto" && *overrides.memory_mode != "manual")
        return std::unexpected(core::BackendError(core::codes::kMemory, "Unknown memory mode"));

    const std::optional<std::uint64_t> physical = services.options.physical_memory_mb();
    // Too large a maximum is lowered, not refused: on a machine with 8192 MB, a request for 16000
    // becomes 7680. When the physical size is unknown the value stays as sent.
    if (overrides.max_memory && physical)
        overrides.max_memory = std::min(*overrides.max_memory, memory_ceiling_mb(*physical));
    // The plan is checked on a copy that carries the lowered maximum, so the values checked are
    // the ones that get stored.
    core::Instance planned = sent;
    planned.overrides = overrides;
    PELLIX_TRY(launch::check_memory_plan(
        launch::effective_memory(settings, planned, physical.has_value(), physical.value_or(0)), physical));

    // An unset side is not checked; 320 by 240 is the smallest size accepted.
    if ((overrides.width && *overrides.width < 320) || (overrides.height && *overrides.height < 240))
        return std::unexpected(core::BackendError(core::codes::kSettings, "Resolution is too small"));
    return overrides;
}

}  // namespace

core::Result<JsonText> update_instance(CommandServices& services, const UpdateInstanceArgs& args) {
    const core::Instance& sent = args.instance;
    core::Backend& backend = *services.backend;
    core::InstanceBusyGuard mark = PELLIX_TRY(core::mark_instance_busy(services.backend, sent.id));
    core::Instance stored = PELLIX_TRY(core::load_instance(backend, sent.id));
    if (core::trim_unicode_whitespace(sent.name).empty())
        return std::unexpected(core::BackendError(core::codes::kInstance, "Instance name required"));

    const core::Settings settings = core::current_settings(backend);
    core::Overrides overrides = PELLIX_TRY(checked_overrides(services, sent, settings));

    // The lists the launch will use are the ones to approve: the instance's own, else the settings'.
    PELLIX_TRY(approve_launch_arguments(services, overrides.jvm_args.value_or(settings.jvm_args),
                                        overrides.game_args.value_or(settings.game_args)));
    // The checked path replaces the sent text, so the record holds the form that was approved.
    if (overrides.java) overrides.java = PELLIX_TRY(check_java_setting(services, *overrides.java));

    stored.name = sent.name;
    stored.icon = sent.icon;
    stored.favorite = sent.favorite;
    stored.overrides = std::move(overrides);
    // Works on `stored`, so it has to follow the assignment of the overrides and precede the save.
    core::clear_removed_account_override(backend, stored);
    PELLIX_TRY(core::save_instance(backend, stored));
    // save_instance writes the record with its folder as `directory`; answer what it stored.
    stored = PELLIX_TRY(core::load_instance(backend, sent.id));
    return as_json_text(core::serialize_instance_compact(stored));
}

core::Result<void> delete_instance(CommandServices& services, const DeleteInstanceArgs& args) {
    const std::string& id = args.id;
    const bool confirmed = args.confirmed;
    core::Backend& backend = *services.backend;
    if (!confirmed)
        return std::unexpected(core::BackendError(core::codes::kConfirmation,
                                                  "Confirm deletion of this instance and its worlds"));
    PELLIX_TRY(core::check_instance_id(id));
    core::InstanceBusyGuard mark = PELLIX_TRY(core::mark_instance_busy(services.backend, id));
    // Resolved under the mark: no transaction can stand in for the folder any more. Where the folder
    // really is is settled before anything is read from it.
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, id));
    const fs::path managed = PELLIX_TRY(managed_instance_folder(folder));
    // Loaded while the folder still exists, because the activity entry needs the name after the
    // removal.
    const core::Instance instance = PELLIX_TRY(core::load_instance(backend, id));

    // The folder goes before the records: if its removal fails, the function returns here with the
    // records untouched, so the instance can still be found and deleted again.
    PELLIX_TRY(core::remove_dir_safe(managed));
    core::remove_instance_records(backend, id);
    return core::push_activity(backend, "instance_removed", instance.name, std::string(id));
}

core::Result<void> open_instance_folder(core::Backend& backend, core::PathOpener& opener,
                                        const OpenInstanceFolderArgs& args) {
    const std::string& id = args.id;
    const std::string_view folder = args.folder;
    const fs::path instance_folder = PELLIX_TRY(core::resolve_instance_dir(backend, id));
    fs::path target = instance_folder;
    if (!folder.empty()) {
        // The match is exact, so "Mods" or "saves/world" is refused.
        if (std::ranges::find(kOpenableFolders, folder) == kOpenableFolders.end())
            return std::unexpected(
                core::BackendError(core::codes::kUnsafePath, "Unsupported instance folder"));
        target = PELLIX_TRY(core::validate_relative_path(instance_folder, folder));
    }
    if (auto opened = opener.open_path(target); !opened)
        return std::unexpected(core::BackendError(core::codes::kOpenFolder, opened.error().text));
    return {};
}

}  // namespace pellix::commands

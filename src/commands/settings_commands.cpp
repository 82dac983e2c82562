/*
 * Stores a new settings record in the backend's shared state and writes it to disk. A save first
 * fits the memory values to the machine, then runs the rule checks, then asks for the
 * launch-argument and Java approvals, and each step can end it before anything is stored. Saving
 * and resetting both finish in replace_settings, which swaps the record under the state lock and
 * keeps chosen members from the stored one.
 */
#include "commands/settings_commands.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "commands/launch_setting_checks.h"
#include "core/json.h"
#include "core/settings.h"
#include "core/store.h"
#include "launch/memory_plan.h"

namespace pellix::commands {

namespace {

// The maximum is lowered to what the machine can give, and the minimum kept 128 MiB below it (never
// under 128 MiB).
void fit_memory_to_machine(core::Settings& settings, std::uint64_t physical_mb) {
    settings.max_memory = std::min(settings.max_memory, memory_ceiling_mb(physical_mb));
    // The test guards the unsigned subtraction: with a maximum of 100, 100 - 128 would wrap to a
    // huge bound. For a maximum of 4096 and a minimum of 5000, below_max is 3968 and the minimum
    // drops to that.
    const std::uint32_t below_max = settings.max_memory > 128 ? settings.max_memory - 128 : 0;
    settings.min_memory = std::max<std::uint32_t>(std::min(settings.min_memory, below_max), 128);
}

core::Result<void> check_settings_rules(core::Backend& backend, const core::Settings& settings,
                                        std::optional<std::uint64_t> physical_mb) {
    if (settings.memory_mode != "auto" && settings.memory_mode != "manual")
        return std::unexpected(core::BackendError(core::codes::kMemory, "Unknown memory mode"));
    PELLIX_TRY(launch::check_memory_plan(
        launch::MemoryPlan{.min_heap_mb = settings.min_memory, .max_heap_mb = settings.max_memory},
        physical_mb));
    if (settings.concurrency < 1 || settings.concurrency > 8 || settings.width < 320 || settings.height < 240)
        return std::unexpected(
            core::BackendError(core::codes::kSettings, "Invalid memory, resolution or concurrency"));
    // Compared with the stored folder because replace_settings puts that folder back anyway;
    // without this check a changed path would be dropped silently instead of refused.
    if (settings.instances_path != core::current_settings(backend).instances_path)
        return std::unexpected(core::BackendError(
            core::codes::kStoragePath, "Use the storage migration dialog to change instance folders"));
    constexpr std::uint32_t kLogRetentions[] = {0, 7, 30, 90};
    if (settings.backup_retention < 1 || settings.backup_retention > 32 ||
        std::ranges::find(kLogRetentions, settings.log_retention_days) == std::end(kLogRetentions))
        return std::unexpected(core::BackendError(core::codes::kSettings, "Invalid retention settings"));
    // No default account is a valid setting. A given id must match a stored account, and the state
    // lock lasts only for this search.
    if (settings.active_account) {
        auto state = backend.state.lock();
        if (std::ranges::find(state->accounts, *settings.active_account, &core::Account::id) ==
            state->accounts.end())
            return std::unexpected(
                core::BackendError(core::codes::kAccount, "Default account no longer exists"));
    }
    return {};
}

}  // namespace

core::Result<void> reset_backend_settings(core::Backend& backend) {
    // The folder and account in this fresh record don't matter, since replace_settings overwrites
    // both with the stored ones.
    core::Settings settings;
    core::reset_settings(settings);
    return replace_settings(backend, std::move(settings), KeptSettings::instances_folder_and_account);
}

core::Result<void> replace_settings(core::Backend& backend, core::Settings settings, KeptSettings kept) {
    {
        // The scope ends before save_store, so this lock is not held during the save.
        auto state = backend.state.lock();
        settings.instances_path = state->settings.instances_path;
        if (kept == KeptSettings::instances_folder_and_account)
            settings.active_account = state->settings.active_account;
        state->settings = std::move(settings);
    }
    return core::save_store(backend);
}

core::Result<void> save_backend_settings(CommandServices& services, SaveBackendSettingsArgs args) {
    core::Settings& settings = args.settings;
    core::Backend& backend = *services.backend;
    if (const auto physical = services.options.physical_memory_mb())
        fit_memory_to_machine(settings, *physical);
    // Runs on the fitted values and before the approvals, so no approval is sought for a record
    // these rules refuse. When the physical memory is unknown, nothing was fitted and the check
    // gets an empty optional.
    PELLIX_TRY(check_settings_rules(backend, settings, services.options.physical_memory_mb()));
    PELLIX_TRY(approve_launch_arguments(services, settings.jvm_args, settings.game_args));
    if (settings.java_path)
        settings.java_path = PELLIX_TRY(check_java_setting(services, *settings.java_path));
    return replace_settings(backend, std::move(settings), KeptSettings::instances_folder);
}

}  // namespace pellix::commands

/*
 * Writes the settings to a JSON file and loads them from one, both as blocking work behind a file
 * dialog. An import goes from the file's size and shape to its values, then to the user's
 * approvals, and only at the end replaces the stored settings, so a refusal at an earlier step
 * leaves them as they were. Export drops the instances folder and the account from the text, and
 * import keeps the current ones whatever the file says.
 */
#include "commands/preference_commands.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <span>
#include <string>
#include <utility>

#include "commands/blocking.h"
#include "commands/launch_setting_checks.h"
#include "commands/settings_commands.h"
#include "core/files.h"
#include "java/java_trust.h"
#include "java/jvm_policy.h"
#include "launch/memory_plan.h"
#include "platform/fs.h"

namespace pellix::commands {

namespace fs = std::filesystem;

namespace {

const core::DialogFilter kPreferenceFilter{"Pellix preferences", {"json"}};

core::BackendError invalid_preference_file() {
    return core::BackendError(core::codes::kSettings, "Invalid preference file");
}

// A file may come from another machine: its memory sizes are checked, not fitted, and its memory
// mode is kept as it is.
core::Result<void> check_preference_values(const core::Settings& settings,
                                           std::optional<std::uint64_t> physical_mb) {
    // The heap sizes are judged together against this machine's memory, which is optional because
    // it may not be known.
    PELLIX_TRY(launch::check_memory_plan(
        launch::MemoryPlan{.min_heap_mb = settings.min_memory, .max_heap_mb = settings.max_memory},
        physical_mb));
    // A fixed set and not a range: 30 passes, while 14 is refused although it lies between two
    // allowed values.
    constexpr std::uint32_t kLogRetentions[] = {0, 7, 30, 90};
    // The limits themselves are allowed: concurrency 1 to 8, backup retention 1 to 32, and a
    // window of at least 320 by 240. One value outside its rule refuses the whole file.
    if (settings.concurrency < 1 || settings.concurrency > 8 || settings.backup_retention < 1 ||
        settings.backup_retention > 32 ||
        std::ranges::find(kLogRetentions, settings.log_retention_days) == std::end(kLogRetentions) ||
        settings.width < 320 || settings.height < 240)
        return std::unexpected(core::BackendError(core::codes::kSettings, "Invalid preference values"));
    return {};
}

core::Result<core::Settings> read_preference_file(const fs::path& path) {
    // The size is looked at before the text is read, so an oversized file is refused without
    // loading it. Links are followed, so that the size is the target's and not the link's. A file
    // of exactly 1,048,576 bytes still passes; one byte more doesn't.
    const platform::FileInfo info = PELLIX_TRY(platform::path_info(path, platform::FollowLinks::yes));
    if (info.size > kMaxPreferenceFileBytes)
        return std::unexpected(core::BackendError(core::codes::kSettings, "Preference file too large"));
    const std::string text = PELLIX_TRY(core::read_json_limited(path));
    // Anything that is not one settings record (not JSON, a second value, not an object, a member
    // of the wrong type) is not a preference file; the reader's own words stay in the context.
    auto settings = core::read_settings(text);
    if (!settings) {
        // The message is the same for each kind of unreadable record; only the context's "cause"
        // tells them apart.
        core::BackendError refused = invalid_preference_file();
        refused.context = nlohmann::json{{"cause", settings.error().message}};
        return std::unexpected(std::move(refused));
    }
    return settings;
}

core::Result<void> import_blocking(CommandServices& services, core::FileDialogs& dialogs) {
    const auto choice = dialogs.open_file(std::span(&kPreferenceFilter, 1));
    // No choice means the dialog was cancelled, which counts as success. A choice that carries no
    // path is a failure, handled on the next line.
    if (!choice) return {};
    if (!choice->path) return std::unexpected(invalid_preference_file());
    core::Settings settings = PELLIX_TRY(read_preference_file(*choice->path));
    // Comes before the approvals, so the user is not asked to approve options from a file whose
    // values are refused anyway.
    PELLIX_TRY(check_preference_values(settings, services.options.physical_memory_mb()));

    java::BackendTrustStore trust(*services.backend);
    core::DialogService& confirm = confirm_dialogs(services);
    // A file can bring in JVM options and a Java program that the user never entered here, so both
    // go through approval before anything is stored. A refusal returns from here with the settings
    // unchanged.
    PELLIX_TRY(java::approve_jvm_arguments(trust, confirm, settings.jvm_args, settings.game_args));
    if (settings.java_path) {
        const java::TrustedJava java =
            PELLIX_TRY(java::approve_custom_java(trust, confirm, *settings.java_path));
        // Stores the path that the approval answered in place of the file's own text, so the saved
        // setting names the Java that was approved.
        settings.java_path = java::java_path_text(java.path);
    }
    return replace_settings(*services.backend, std::move(settings),
                            KeptSettings::instances_folder_and_account);
}

}  // namespace

// Takes the settings by value: the two resets work on a copy and leave the caller's settings
// alone.
core::Result<std::string> preference_file_text(core::Settings settings) {
    settings.instances_path.reset();
    settings.active_account.reset();
    return core::write_settings_json(settings);
}

core::Result<void> export_preferences(CommandServices& services, core::FileDialogs& dialogs) {
    return run_blocking(
        services.runtime, core::BackendError(core::codes::kSettings, "Preference export failed"),
        [&]() -> core::Result<void> {
            // The text is made before the dialog opens, so the file holds the settings as they
            // were at that moment, even if they change while the user is choosing a name.
            const std::string text =
                PELLIX_TRY(preference_file_text(core::current_settings(*services.backend)));
            const auto choice = dialogs.save_file(std::span(&kPreferenceFilter, 1), kPreferenceFileName);
            if (!choice) return {};
            if (!choice->path) return std::unexpected(invalid_preference_file());
            PELLIX_TRY(core::write_file_atomic(*choice->path, text));
            return {};
        });
}

core::Result<void> import_preferences(CommandServices& services, core::FileDialogs& dialogs) {
    return run_blocking(services.runtime,
                        core::BackendError(core::codes::kSettings, "Preference import failed"),
                        [&] { return import_blocking(services, dialogs); });
}

}  // namespace pellix::commands

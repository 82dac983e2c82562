/*
 * Translates between the command side's dialog, asset scope and opener interfaces and the shell's
 * own calls. Filters and titles go in as FileDialogOptions, paths come back as DialogChoice
 * values, and a plain false from the shell becomes an IoError. The free functions put one
 * ShellServices object behind three of the command options and admit the instances' screenshots
 * folders at start-up.
 */
#include "app/shell_services.h"

#include "commands/program_steps.h"
#include "core/instance_registry.h"

namespace pellix::app {

namespace {

// No path stays no choice; otherwise the choice carries the path together with its string form.
std::optional<core::DialogChoice> choice_of(std::optional<std::filesystem::path> path) {
    if (!path) return std::nullopt;
    return core::DialogChoice{*path, path->string()};
}

webview::FileDialogOptions options_with(std::span<const core::DialogFilter> filters) {
    webview::FileDialogOptions options;
    for (const auto& filter : filters) {
        webview::FileFilter shown{filter.name, {}};
        // Extensions must come without their dot: "png" becomes "*.png", while ".png" would become
        // "*..png".
        for (const auto& extension : filter.extensions)
            shown.patterns.push_back("*." + extension);
        options.filters.push_back(std::move(shown));
    }
    return options;
}

}  // namespace

std::optional<core::DialogChoice> ShellServices::open_file(std::span<const core::DialogFilter> filters) {
    return choice_of(dialogs_.pick_file(options_with(filters)));
}

// The shell answers a cancelled dialog with no files.
std::optional<std::vector<core::DialogChoice>> ShellServices::open_files(
    std::span<const core::DialogFilter> filters) {
    const std::vector<std::filesystem::path> paths = dialogs_.pick_files(options_with(filters));
    // Because of this check, a list that is returned holds at least one file.
    if (paths.empty()) return std::nullopt;
    std::vector<core::DialogChoice> chosen;
    for (const auto& path : paths)
        chosen.push_back(core::DialogChoice{path, path.string()});
    return chosen;
}

std::optional<core::DialogChoice> ShellServices::save_file(std::span<const core::DialogFilter> filters,
                                                           std::string_view suggested_name) {
    webview::FileDialogOptions options = options_with(filters);
    options.suggested_name = std::string(suggested_name);
    return choice_of(dialogs_.save_file(options));
}

std::optional<core::DialogChoice> ShellServices::pick_folder(std::string_view title) {
    webview::FileDialogOptions options;
    options.title = std::string(title);
    return choice_of(dialogs_.pick_folder(options));
}

// The shell admits whole trees only; every caller here asks for one.
platform::IoResult<void> ShellServices::allow_directory(const std::filesystem::path& folder, bool) {
    if (shell_.allow_asset_directory(folder)) return {};
    return std::unexpected(
        platform::IoError::custom(platform::IoKind::other, "The folder cannot be shown in the window"));
}

platform::IoResult<void> ShellServices::open_path(const std::filesystem::path& path) {
    if (shell_.open_path(path)) return {};
    return std::unexpected(
        platform::IoError::custom(platform::IoKind::other, "The system could not open it"));
}

void use_program_services(commands::CommandOptions& options, core::Runtime& runtime,
                          core::DialogService& confirm, ShellServices& shell) {
    options.dialogs = &confirm;
    // Both step makers receive the options object still being filled: dialogs is already set here,
    // while the file dialogs, asset scope and opener follow below.
    options.prepare_version = commands::make_prepare_version_step(runtime, options);
    options.launch_game = commands::make_launch_game_step(runtime, options);
    options.file_dialogs = &shell;
    options.asset_scope = &shell;
    options.opener = &shell;
}

void allow_instance_screenshots(webview::Shell& shell, core::Backend& backend) {
    auto instances = core::list_instances(backend);
    // Program::window_ready calls this before it posts the reveal fallback, so a failed listing
    // admits no folders but does not hold up the window.
    if (!instances) return;
    for (const core::Instance& instance : *instances) {
        // An instance at /games/a gets /games/a/screenshots admitted. The answer is dropped so
        // that one refused folder does not keep the remaining instances from being admitted.
        if (instance.status == "unavailable") continue;
        (void)shell.allow_asset_directory(std::filesystem::path(instance.directory) / "screenshots");
    }
}

}  // namespace pellix::app

#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webview/manifest.h"

// What the application asks of the window shell. The GTK host implements it; tests use fakes.
// Window operations must be called on the UI thread unless a comment says otherwise.
namespace pellix::webview {

class Shell {
  public:
    virtual ~Shell() = default;

    // Makes the window "main" visible (nothing else). Fails with "Main window unavailable" when
    // there is no main window, or with the shell's own error text.
    virtual std::expected<void, std::string> show_main_window() = 0;
    // Empty when there is no main window.
    virtual std::optional<bool> main_window_visible() = 0;
    virtual std::optional<bool> main_window_fullscreen() = 0;
    // Paints the window and its web view with the colour; false when either cannot be set.
    virtual bool set_main_window_background(Rgba colour) = 0;
    // True when the display composites windows, so a see-through window really shows through.
    virtual bool compositing() = 0;
    // Sets the window's icon from encoded image bytes (PNG); the error text on failure.
    virtual std::expected<void, std::string> set_main_window_icon(std::string_view png_bytes) = 0;

    // Any thread. Sends the event to every listener of every page, in the order of the calls;
    // false when it cannot be sent.
    virtual bool emit_event(std::string_view name, std::string payload_json) = 0;
    // Any thread. Admits a folder and its whole tree to the asset protocol's scope.
    virtual bool allow_asset_directory(const std::filesystem::path& folder) = 0;
    // Any thread. Opens a local folder or file with the system's default handler.
    virtual bool open_path(const std::filesystem::path& path) = 0;
    // Any thread. Runs the function on the UI thread, after what is already queued there.
    virtual void post_to_ui(std::function<void()> function) = 0;
};

// Native dialogs. Callable from any thread but the UI thread: each call runs its dialog on the UI
// thread and waits for the user's answer.
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;  // "*.jar"
};

struct FileDialogOptions {
    std::string title;
    std::vector<FileFilter> filters;
    std::optional<std::filesystem::path> folder;
    std::string suggested_name;  // save dialogs
};

class DialogService {
  public:
    virtual ~DialogService() = default;
    virtual std::optional<std::filesystem::path> pick_file(const FileDialogOptions& options) = 0;
    virtual std::vector<std::filesystem::path> pick_files(const FileDialogOptions& options) = 0;
    virtual std::optional<std::filesystem::path> pick_folder(const FileDialogOptions& options) = 0;
    virtual std::optional<std::filesystem::path> save_file(const FileDialogOptions& options) = 0;
    virtual void message(std::string_view title, std::string_view text) = 0;
    // True when the user confirms.
    virtual bool confirm(std::string_view title, std::string_view text) = 0;
};

}  // namespace pellix::webview

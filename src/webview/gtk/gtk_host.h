#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/dialogs.h"
#include "core/events.h"
#include "webview/asset_scope.h"
#include "webview/asset_table.h"
#include "webview/invoke.h"
#include "webview/permissions.h"
#include "webview/shell.h"

// The Linux window host: one GTK window "main" holding a WebKitGTK web view that shows the
// embedded interface from the custom scheme "pellix://app/". It carries the page's calls to the
// dispatcher (after the permission check), answers and events back to the page, serves local files
// of the asset scope under "asset://localhost/", and offers native dialogs and the opener.
//
// Window events sent to the page: "pellix://resize" {width, height} (physical pixels),
// "pellix://focus" and "pellix://blur" (null), and the file drag notifications
// "pellix://drag-enter" / "pellix://drag-over" / "pellix://drag-drop" {paths, position: {x, y}} and
// "pellix://drag-leave" (null), positions in physical pixels of the web view.
namespace pellix::webview::gtk {

struct HostOptions {
    const AssetTable* assets = nullptr;
    std::shared_ptr<AssetScope> scope;
    // Where the web view keeps its storage and cache between runs.
    std::filesystem::path web_data_folder;
    // The program's commands, after the permission check; false leaves the call unanswered
    // ("Command <name> not found").
    std::function<bool(InvokeCall)> invoke_handler;
    // The names of the program's commands (the command table's); every other name the page may call
    // is one of the shell's own operations.
    ProgramCommands program_commands;
    // Asked on every close request of the main window; true lets it close.
    std::function<bool()> close_requested;
    // Called once the main window exists, before the page loads.
    std::function<void()> setup;
    // Runs slow work (file reads of the asset protocol) off the UI thread.
    std::function<void(std::function<void()>)> run_blocking;
    // Extra script for the application's pages, after the bridge (test builds only).
    std::string extra_page_script;
    // Copies the page's console messages to standard output.
    bool console_to_stdout = false;
};

class UiQueue;

// Also the backend's dialog service (core::DialogService) and its event sink.
class GtkHost final : public Shell, public DialogService, public core::DialogService, public core::EventSink {
  public:
    // Opens the display; false when there is none.
    static bool init_toolkit();

    explicit GtkHost(HostOptions options);
    ~GtkHost() override;
    GtkHost(const GtkHost&) = delete;
    GtkHost& operator=(const GtkHost&) = delete;

    // Creates the main window (hidden), runs the setup hook, loads the page and runs the event loop
    // until the window has closed. Returns the loop's exit code.
    int run();

    // Shell
    std::expected<void, std::string> show_main_window() override;
    std::optional<bool> main_window_visible() override;
    std::optional<bool> main_window_fullscreen() override;
    bool set_main_window_background(Rgba colour) override;
    bool compositing() override;
    std::expected<void, std::string> set_main_window_icon(std::string_view png_bytes) override;
    bool emit_event(std::string_view name, std::string payload_json) override;
    bool allow_asset_directory(const std::filesystem::path& folder) override;
    bool open_path(const std::filesystem::path& path) override;
    void post_to_ui(std::function<void()> function) override;

    // EventSink
    void emit(std::string_view name, std::string payload) override { emit_event(name, std::move(payload)); }

    // DialogService
    std::optional<std::filesystem::path> pick_file(const FileDialogOptions& options) override;
    std::vector<std::filesystem::path> pick_files(const FileDialogOptions& options) override;
    std::optional<std::filesystem::path> pick_folder(const FileDialogOptions& options) override;
    std::optional<std::filesystem::path> save_file(const FileDialogOptions& options) override;
    void message(std::string_view title, std::string_view text) override;
    // A warning with OK and Cancel; true for OK. Serves both dialog interfaces.
    bool confirm(std::string_view title, std::string_view text) override;

    struct Impl;

  private:
    template <class F>
    auto on_ui_and_wait(F function) -> decltype(function());

    std::unique_ptr<Impl> impl_;
};

}  // namespace pellix::webview::gtk

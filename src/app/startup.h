#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "app/shell_services.h"
#include "app/window_material.h"
#include "commands/command_services.h"
#include "core/backend.h"
#include "core/dialogs.h"
#include "core/error.h"
#include "core/events.h"
#include "core/runtime.h"
#include "net/network_environment.h"
#include "presence/presence_worker.h"
#include "webview/asset_scope.h"
#include "webview/asset_table.h"
#include "webview/invoke.h"
#include "webview/shell.h"

// The program both executables run: pellix behind its GTK window, pellix-testhost behind its
// loopback host. wire_program builds everything they share (the backend and its clients, the
// start-up sweep, the asset scope, the event sink, the command services and the dispatcher); each
// executable brings only its data folder, its network and its window host.
namespace pellix::app {

// The built interface, embedded once for both executables.
const webview::AssetTable& embedded_assets();

struct ProgramOptions {
    // Created with its fixed sub-folders when missing.
    std::filesystem::path data_dir;
    // Where the backend's clients connect: the real network, or the test host's mapped one.
    std::shared_ptr<const net::NetworkEnvironment> network;
};

class Dispatcher;

class Program {
  public:
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    core::Backend& backend() const { return *backend_; }
    core::Runtime& runtime() { return runtime_; }
    // The asset protocol's scope: the manifest's fixed folders inside the data folder, widened at run
    // time by the program.
    const std::shared_ptr<webview::AssetScope>& asset_scope() const { return scope_; }

    // For the window host's options: the page's calls (after the host's permission check) go to the
    // dispatcher, close requests of the main window to the close guard. Neither is called before
    // attach.
    std::function<bool(webview::InvokeCall)> invoke_handler();
    std::function<bool()> close_requested();

    // Joins the window host built with the functions above, once: backend events reach it from now on
    // and the command services run on it. GtkHost and LoopbackHost are each all four parts.
    template <class Host>
    void attach(Host& host) {
        attach(host, host, host, host);
    }
    void attach(webview::Shell& shell, webview::DialogService& dialogs, core::DialogService& confirm,
                core::EventSink& events);

    // Once the main window exists: starts the presence worker, admits each available instance's
    // screenshots folder to the asset protocol, and shows the window 3 s later unless the page has
    // by then.
    void window_ready();

    // For tests, before window_ready: where the presence worker looks for Discord and which
    // application it speaks for, in place of the process's environment and the built-in
    // configuration.
    void override_presence(presence::IpcEndpoint endpoint, presence::PresenceConfig config);

    // Before the process ends: stops the presence worker (it clears the Discord activity if a
    // connection is open, within its 2 s limit) and waits for it, then ends the supervision of the
    // games started (launch::end_game_supervision) and waits for its threads. Idempotent; the
    // destructor does it too.
    void shut_down();

  private:
    Program() = default;
    friend core::Result<std::unique_ptr<Program>> wire_program(ProgramOptions options);

    ShellEvents events_;
    std::shared_ptr<core::Backend> backend_;
    std::shared_ptr<webview::AssetScope> scope_;
    std::optional<presence::IpcEndpoint> presence_endpoint_;
    std::optional<presence::PresenceConfig> presence_config_;
    // Started by window_ready; after the event sink and the backend, so that it goes first.
    std::unique_ptr<presence::PresenceWorker> presence_;
    // Set when the program goes; cuts the reveal fallback's wait short.
    core::CancelFlag ending_;

    // Built by attach.
    webview::Shell* shell_ = nullptr;
    core::EventSink* host_events_ = nullptr;
    std::unique_ptr<ShellMaterialEffects> material_;
    std::unique_ptr<ShellServices> shell_services_;
    commands::CommandOptions command_options_;
    std::unique_ptr<Dispatcher> dispatcher_;

    // Last, so that its threads have ended before anything they use goes.
    core::Runtime runtime_;
};

// Creates the backend in the data folder (which recovers what interrupted transactions left) with
// clients on the given network, and removes the game argument files that a launcher which ended
// mid-start left behind. Fails only when the backend cannot be created.
core::Result<std::unique_ptr<Program>> wire_program(ProgramOptions options);

// "Cannot initialize Pellix data storage: <diagnostic>" on standard error.
void report_storage_failure(const core::BackendError& error);

}  // namespace pellix::app

#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/dialogs.h"
#include "core/events.h"
#include "webview/asset_scope.h"
#include "webview/asset_table.h"
#include "webview/invoke.h"
#include "webview/permissions.h"
#include "webview/shell.h"

// The test host: the embedded interface, its policy and the command bridge served over HTTP on
// 127.0.0.1, so that a headless browser can drive the real interface against the real backend.
//
//   POST /invoke/<command>   token header "X-Pellix-Token", JSON arguments as the body; answers 200
//                            {"ok": <reply>} or {"error": <error value>} after the permission check
//   GET  /events             token header or "?token="; every event as Server-Sent Events
//   POST /dialog             token header; queues the next native dialog's answer: a path, a list of
//                            paths, or null for a cancelled dialog
//   POST /drop               token header; {paths, position: {x, y}} (physical pixels): a file drag
//                            dropped at that point, sent to the page as "pellix://drag-enter",
//                            "pellix://drag-over" and "pellix://drag-drop" like the desktop window
//   GET  anything else       the interface as the custom scheme serves it, with its policy header
//
// Every request needs the token (pages also accept "?token=", after which a cookie carries it), the
// Host "127.0.0.1:<port>", and no Origin or exactly "http://127.0.0.1:<port>". The page gets the
// same `window.__PELLIX__` as in the desktop window, from "/.pellix/bridge.js" placed first in its
// head. The window is virtual: its state answers the window operations and a resize is reported as
// "pellix://resize".
namespace pellix::webview::loopback {

struct LoopbackOptions {
    const AssetTable* assets = nullptr;
    std::shared_ptr<AssetScope> scope;
    // The program's commands, after the permission check; false leaves the call unanswered
    // ("Command <name> not found").
    std::function<bool(InvokeCall)> invoke_handler;
    // The names of the program's commands (the command table's); every other name the page may call
    // is one of the shell's own operations.
    ProgramCommands program_commands;
    // Asked when the page closes the window; true lets it close.
    std::function<bool()> close_requested;
    std::uint16_t port = 0;  // 0: any free port
};

inline constexpr std::string_view kTokenHeader = "X-Pellix-Token";
inline constexpr std::string_view kBridgePath = "/.pellix/bridge.js";
inline constexpr std::string_view kAssetPathPrefix = "/.pellix/asset/";

// The page side of the test host's bridge: its own transport (calls over HTTP with the token written
// in, events through one EventSource), then the same bridge script as the desktop window's.
std::string loopback_bridge_script(std::string_view token);

class LoopbackHost final : public Shell,
                           public DialogService,
                           public core::DialogService,
                           public core::EventSink {
  public:
    explicit LoopbackHost(LoopbackOptions options);
    ~LoopbackHost() override;
    LoopbackHost(const LoopbackHost&) = delete;
    LoopbackHost& operator=(const LoopbackHost&) = delete;

    // Binds 127.0.0.1 and draws the token; the bound port, or why binding failed.
    std::expected<std::uint16_t, std::string> bind();
    // Serves requests until stop(); call after bind().
    void serve();
    // Any thread: ends the event streams and the server.
    void stop();

    const std::string& token() const;
    std::uint16_t port() const;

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

    // DialogService: each takes the next queued answer; with none queued the dialog is cancelled.
    std::optional<std::filesystem::path> pick_file(const FileDialogOptions& options) override;
    std::vector<std::filesystem::path> pick_files(const FileDialogOptions& options) override;
    std::optional<std::filesystem::path> pick_folder(const FileDialogOptions& options) override;
    std::optional<std::filesystem::path> save_file(const FileDialogOptions& options) override;
    void message(std::string_view title, std::string_view text) override;
    // OK unless the next answer is null or none is queued.
    bool confirm(std::string_view title, std::string_view text) override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pellix::webview::loopback

#pragma once

#include <atomic>

#include "commands/command_services.h"
#include "core/backend.h"
#include "core/events.h"
#include "core/runtime.h"
#include "core/shell_services.h"
#include "webview/shell.h"

namespace pellix::app {

// The shell's file dialogs, asset scope and opener in the shape the command bodies take.
class ShellServices final : public core::FileDialogs, public core::AssetScope, public core::PathOpener {
  public:
    ShellServices(webview::Shell& shell, webview::DialogService& dialogs)
        : shell_(shell), dialogs_(dialogs) {}

    std::optional<core::DialogChoice> open_file(std::span<const core::DialogFilter> filters) override;
    std::optional<std::vector<core::DialogChoice>> open_files(
        std::span<const core::DialogFilter> filters) override;
    std::optional<core::DialogChoice> save_file(std::span<const core::DialogFilter> filters,
                                                std::string_view suggested_name) override;
    std::optional<core::DialogChoice> pick_folder(std::string_view title) override;
    platform::IoResult<void> allow_directory(const std::filesystem::path& folder, bool recursive) override;
    platform::IoResult<void> open_path(const std::filesystem::path& path) override;

  private:
    webview::Shell& shell_;
    webview::DialogService& dialogs_;
};

// Fills the command options of a running program: the shell's dialogs and services, and the real
// preparation and launch steps on `runtime`. Everything named must outlive the options.
void use_program_services(commands::CommandOptions& options, core::Runtime& runtime,
                          core::DialogService& confirm, ShellServices& shell);

// Backend events go to the window host once it is attached; before that they are dropped.
class ShellEvents final : public core::EventSink {
  public:
    void attach(core::EventSink* host) { host_.store(host, std::memory_order_release); }
    void emit(std::string_view name, std::string payload) override {
        if (core::EventSink* host = host_.load(std::memory_order_acquire))
            host->emit(name, std::move(payload));
    }

  private:
    std::atomic<core::EventSink*> host_{nullptr};
};

// Admits each available instance's screenshots folder to the asset protocol, wherever the instance
// lives. The protocol opens every file without following links, so a link in or as that folder
// exposes nothing.
void allow_instance_screenshots(webview::Shell& shell, core::Backend& backend);

}  // namespace pellix::app

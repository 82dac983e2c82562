#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "app/command_args.h"
#include "app/command_table.h"
#include "app/inline_commands.h"
#include "app/window_material.h"
#include "commands/command_services.h"
#include "core/runtime.h"
#include "webview/invoke.h"
#include "webview/shell.h"

// Routes every command call of the page. Inline and sync commands run on the delivering (UI)
// thread before invoke_handler returns; async bodies run on the worker pool. Every handled call is
// answered exactly once.
namespace pellix::app {

struct AppServices {
    webview::Shell& shell;
    core::Runtime& runtime;
    MaterialEffects& material;
    // Null only in tests of routing and decoding.
    std::shared_ptr<core::Backend> backend;
    // Whether a game runs for an instance; empty: the backend's running games are asked.
    GameRunning game_running;
    // The outside services of the command bodies; null takes the public defaults.
    const commands::CommandOptions* command_options = nullptr;
};

// The commands that are routed and decode their arguments but whose work is not built yet: they
// answer a BackendError with code "unavailable". The list shrinks as the work lands. A listed command
// whose body is built but awaits a step of the command options (see awaited_step_supplied) runs
// when that step is supplied.
std::span<const std::string_view> unavailable_commands();

class Dispatcher {
  public:
    explicit Dispatcher(AppServices services) : services_(services) {}

    // False only for a name that is not one of the 73 commands (the call is left unanswered for the
    // shell to refuse); true otherwise, by which time an inline or sync command has been answered
    // and an async body has been started.
    bool invoke_handler(webview::InvokeCall call);

  private:
    void run(const CommandSpec& spec, webview::InvokeCall& call);
    void dispatch_decoded(const CommandSpec& spec, const CommandArgs& args, webview::InvokeCall& call);
    const commands::CommandOptions& command_options() const;

    AppServices services_;
};

}  // namespace pellix::app

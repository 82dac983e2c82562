#pragma once

#include <memory>

#include "app/command_table.h"
#include "app/program_window.h"
#include "app/window_material.h"
#include "commands/command_services.h"
#include "core/runtime.h"
#include "webview/invoke.h"
#include "webview/shell.h"

// Routes every command call of the page: finds the command's row in the command table and hands the
// call to the row's runner, which decodes the arguments and runs the body. Inline and sync commands run on
// the delivering (UI) thread before invoke_handler returns; async bodies run on the worker pool. Every
// handled call is answered exactly once.
namespace pellix::app {

struct AppServices {
    webview::Shell& shell;
    core::Runtime& runtime;
    MaterialEffects& material;
    // The one shared backend; never null.
    std::shared_ptr<core::Backend> backend;
    // The outside services of the command bodies; null takes the public defaults.
    const commands::CommandOptions* command_options = nullptr;
};

class Dispatcher {
  public:
    explicit Dispatcher(AppServices services);

    // False only for a name that is not in the command table (the call is left unanswered for the
    // shell to refuse); true otherwise, by which time an inline or sync command has been answered
    // and an async body has been started.
    bool invoke_handler(webview::InvokeCall call);

  private:
    void run(const CommandSpec& spec, webview::InvokeCall& call);
    const commands::CommandOptions& command_options() const;

    AppServices services_;
    ShellProgramWindow window_;
};

}  // namespace pellix::app

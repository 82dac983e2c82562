// pellix: the program behind its GTK window. The data folder is the user's local data folder, the
// network the real one.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "app/startup.h"
#include "app/startup_log.h"
#include "core/busy.h"
#include "core/error.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/open_files.h"
#include "platform/threads.h"
#include "webview/asset_table.h"
#include "webview/gtk/gtk_host.h"
#include "webview/gtk/main_loop_probe.h"
#include "webview/manifest.h"

namespace pellix::app {

// The program's own resources (the window icon), embedded in this executable only.
const webview::AssetTable& app_resources();

namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

core::Result<std::filesystem::path> data_folder() {
    const auto& base = platform::local_data_base();
    if (!base)
        return std::unexpected(core::BackendError(core::codes::kStorage, "No application data directory"));
    return *base / "Pellix";
}

// Everything the window host is built from, assembled once before any window exists.
struct AppContext {
    const webview::Manifest* manifest = nullptr;
    const webview::AssetTable* assets = nullptr;
    // The window icon as PNG bytes; empty when the build has none.
    std::string icon_png;
};

AppContext generate_context() {
    AppContext context;
    context.manifest = &webview::app_manifest();
    context.assets = &embedded_assets();
    if (auto icon = app_resources().load("/pellix-icon.png")) context.icon_png = std::move(*icon);
    return context;
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
std::optional<AppContext> context_on_own_thread() {
    std::optional<AppContext> context;
    const auto ran = platform::run_on_thread_with_stack(kContextStackSize, "pellix-context",
                                                        [&context] { context = generate_context(); });
    if (!ran) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", ran.error().text.c_str());
        std::exit(1);
    }
    return context;
}

// Test builds read a few switches from the environment so that the smoke test can drive the real
// start-up path; release builds have none of them.
struct TestHooks {
    // The page's request to show the window is refused, so only the fallback can show it.
    bool no_reveal = false;
    // The page's console goes to standard output.
    bool web_console = false;
    // The page tries to run an injected inline script and reports what the policy did with it.
    bool policy_probe = false;
    // The page calls a name that is no command and reports the answer.
    bool command_probe = false;
    // A busy mark is held from start-up until the close guard has refused a close once.
    bool busy_until_refused = false;
    // Once the interface is ready, the page reports the frame it shows: title bar and navigation.
    bool frame_probe = false;
    // Once the interface is ready, the page deletes the instance with this id, and the longest time
    // the main loop went without running a timer while the deletion ran is reported.
    std::string delete_probe;
};

constexpr std::string_view kTestBusyKey = "pellix-test-hold";

TestHooks read_test_hooks() {
    TestHooks hooks;
#ifdef PELLIX_TEST_HOOKS
    const auto on = [](std::string_view name) { return platform::environment_variable(name) == "1"; };
    hooks.no_reveal = on("PELLIX_TEST_NO_REVEAL");
    hooks.web_console = on("PELLIX_TEST_WEB_CONSOLE");
    hooks.policy_probe = on("PELLIX_TEST_POLICY_PROBE");
    hooks.command_probe = on("PELLIX_TEST_COMMAND_PROBE");
    hooks.busy_until_refused = on("PELLIX_TEST_BUSY_UNTIL_REFUSED");
    hooks.frame_probe = on("PELLIX_TEST_FRAME_PROBE");
    if (auto id = platform::environment_variable("PELLIX_TEST_DELETE_PROBE"))
        hooks.delete_probe = std::move(*id);
#endif
    return hooks;
}

std::string test_page_script(const TestHooks& hooks) {
    std::string script;
    if (hooks.command_probe)
        script += R"JS(
window.__PELLIX__.invoke('not_a_command').then(
  (value) => console.log('pellix-page: answer not_a_command ' + JSON.stringify(value)),
  (error) => console.log('pellix-page: refused not_a_command ' + JSON.stringify(error)));)JS";
    if (hooks.policy_probe)
        script += R"JS(
document.addEventListener('securitypolicyviolation', (e) => console.log('pellix-page: violation ' + e.violatedDirective));
window.addEventListener('DOMContentLoaded', () => {
  const s = document.createElement('script');
  s.textContent = "console.log('pellix-page: injected script ran')";
  document.head.append(s);
});)JS";
    if (hooks.frame_probe)
        script += R"JS(
window.addEventListener('pellix-startup-ready', () => {
  const nav = [...document.querySelectorAll('.pellix-app nav [data-nav]')].map((b) => b.dataset.nav + '=' + b.textContent);
  const bar = document.querySelector('.window-titlebar .window-close') ? 'title bar' : 'no title bar';
  console.log('pellix-page: frame ' + bar + ' ' + nav.join(','));
});)JS";
    if (!hooks.delete_probe.empty())
        script += R"JS(
window.addEventListener('pellix-startup-ready', () => setTimeout(() => {
  window.__PELLIX__.invoke('delete_instance', { id: )JS" +
                  nlohmann::json(hooks.delete_probe).dump() + R"JS(, confirmed: true }).then(
    (value) => console.log('pellix-page: answer delete_instance ' + JSON.stringify(value)),
    (error) => console.log('pellix-page: refused delete_instance ' + JSON.stringify(error)));
}, 1000));)JS";
    return script;
}

// Passes the answer on once it has told `answered`.
class NotifyingResponder final : public webview::InvokeResponder {
  public:
    NotifyingResponder(std::shared_ptr<webview::InvokeResponder> inner, std::function<void()> answered)
        : inner_(std::move(inner)), answered_(std::move(answered)) {}

  protected:
    void deliver(bool ok, std::string json_text) override {
        answered_();
        if (ok)
            inner_->resolve_json_text(std::move(json_text));
        else
            inner_->reject(nlohmann::json::parse(json_text));
    }

  private:
    std::shared_ptr<webview::InvokeResponder> inner_;
    std::function<void()> answered_;
};

// The main loop is probed from the moment the deletion arrives on the UI thread until its answer
// is on its way to the page.
void probe_delete(webview::InvokeCall& call, webview::Shell& shell) {
    static webview::gtk::MainLoopProbe probe(std::chrono::milliseconds(5));
    probe.start();
    call.responder = std::make_shared<NotifyingResponder>(std::move(call.responder), [&shell] {
        shell.post_to_ui([] {
            const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(probe.stop());
            std::fprintf(stderr, "pellix-test: delete_instance answered, longest main-loop gap %lld ms\n",
                         static_cast<long long>(gap.count()));
        });
    });
}

// The close guard, which in test builds may first hold a busy mark until it has refused once.
std::function<bool()> close_guard(Program& program, const TestHooks& hooks) {
    if (!hooks.busy_until_refused) return program.close_requested();
    core::Backend& backend = program.backend();
    backend.busy_instances.lock()->emplace(kTestBusyKey, core::CancelFlag());
    return [&backend, guard = program.close_requested()] {
        const bool allowed = guard();
        if (!allowed && backend.busy_instances.lock()->erase(std::string(kTestBusyKey)) > 0)
            std::fprintf(stderr, "pellix-test: busy mark released\n");
        return allowed;
    };
}

// The setup hook: runs once the main window exists, before the page loads. Nothing in it stops the
// start.
void setup_app(webview::gtk::GtkHost& host, const AppContext& context, Program& program) {
    write_startup_log("Pellix setup entered");
    if (context.icon_png.empty()) {
        std::fprintf(stderr, "Cannot apply Pellix taskbar icon: the build has no icon\n");
    } else if (auto applied = host.set_main_window_icon(context.icon_png); !applied) {
        std::fprintf(stderr, "Cannot apply Pellix taskbar icon: %s\n", applied.error().c_str());
    }
    program.window_ready();
    write_startup_log("Pellix setup complete");
}

// Runs the application and returns only when start-up stops: 1 without storage or a display, 101
// when building the context failed. Once the window has closed the process ends with status 0.
int run() {
    write_startup_log("Pellix runtime starting");
    platform::raise_open_file_limit();
    auto folder = data_folder();
    if (!folder) {
        report_storage_failure(folder.error());
        return 1;
    }
    auto wired = wire_program({.data_dir = *folder, .network = net::system_network()});
    if (!wired) {
        report_storage_failure(wired.error());
        return 1;
    }
    Program& program = **wired;

    const std::optional<AppContext> context = context_on_own_thread();
    if (!context) {
        std::fprintf(stderr, "The generated application context failed during creation\n");
        return 101;
    }
    if (!webview::gtk::GtkHost::init_toolkit()) {
        std::fprintf(stderr, "Cannot open the display for the Pellix window\n");
        return 1;
    }

    const TestHooks hooks = read_test_hooks();
    webview::gtk::GtkHost* shell = nullptr;
    webview::gtk::HostOptions options;
    options.assets = context->assets;
    options.scope = program.asset_scope();
    options.web_data_folder = *folder / "webview";
    options.run_blocking = [&program](std::function<void()> work) {
        program.runtime().blocking.post(std::move(work));
    };
    options.console_to_stdout = hooks.web_console;
    options.extra_page_script = test_page_script(hooks);
    options.program_commands = app::command_names();
    options.invoke_handler = [hooks, &shell, handler = program.invoke_handler()](webview::InvokeCall call) {
        if (hooks.no_reveal && call.command == "show_main_window") {
            std::fprintf(stderr, "pellix-test: show_main_window refused\n");
            call.responder->reject("Held back by PELLIX_TEST_NO_REVEAL");
            return true;
        }
        if (!hooks.delete_probe.empty() && call.command == "delete_instance") probe_delete(call, *shell);
        return handler(std::move(call));
    };
    options.close_requested = close_guard(program, hooks);
    options.setup = [&shell, &context, &program] { setup_app(*shell, *context, program); };

    webview::gtk::GtkHost host(std::move(options));
    shell = &host;
    program.attach(host);
    const int code = host.run();
    program.shut_down();
    // Nothing is saved at exit (every change was saved when it happened), and async bodies may still
    // be running on the workers: end the process here rather than tear down what they use.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

}  // namespace pellix::app

int main() {
    return pellix::app::run();
}

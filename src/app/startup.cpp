#include "app/startup.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app/close_guard.h"
#include "app/dispatcher.h"
#include "app/shell_services.h"
#include "app/startup_log.h"
#include "app/window_material.h"
#include "core/backend.h"
#include "core/busy.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/runtime.h"
#include "launch/argument_file.h"
#include "net/backend_clients.h"
#include "platform/known_folders.h"
#include "webview/asset_scope.h"
#include "webview/gtk/gtk_host.h"

namespace pellix::app {

namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
constexpr std::chrono::seconds kRevealFallback{3};

void report_storage_failure(const core::BackendError& error) {
    std::fprintf(stderr, "Cannot initialize Pellix data storage: %s\n",
                 core::debug_backend_error(error).c_str());
}

core::Result<std::filesystem::path> data_folder() {
    const auto& base = platform::local_data_base();
    if (!base) return std::unexpected(core::BackendError("storage", "No application data directory"));
    return *base / "Pellix";
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
std::optional<AppContext> context_on_own_thread() {
    struct Slot {
        std::optional<AppContext> context;
    } slot;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextStackSize);
    pthread_t thread;
    const int err = pthread_create(
        &thread, &attr,
        [](void* data) -> void* {
            pthread_setname_np(pthread_self(), "pellix-context");
            static_cast<Slot*>(data)->context = generate_context();
            return nullptr;
        },
        &slot);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s (os error %d)\n",
                     std::strerror(err), err);
        std::exit(1);
    }
    pthread_join(thread, nullptr);
    return std::move(slot.context);
}

// Test builds read a few switches from the environment so that the smoke test can drive the real
// start-up path; release builds have none of them.
struct TestHooks {
    // The page is told not to reveal the window, so only the fallback can.
    bool no_reveal = false;
    // The page's console goes to standard output.
    bool web_console = false;
    // The page tries to run an injected inline script and reports what the policy did with it.
    bool policy_probe = false;
    // A busy mark is held from start-up until the close guard has refused a close once.
    bool busy_until_refused = false;
};

constexpr std::string_view kTestBusyKey = "pellix-test-hold";

TestHooks read_test_hooks() {
    TestHooks hooks;
#ifdef PELLIX_TEST_HOOKS
    const auto on = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && std::string_view(value) == "1";
    };
    hooks.no_reveal = on("PELLIX_TEST_NO_REVEAL");
    hooks.web_console = on("PELLIX_TEST_WEB_CONSOLE");
    hooks.policy_probe = on("PELLIX_TEST_POLICY_PROBE");
    hooks.busy_until_refused = on("PELLIX_TEST_BUSY_UNTIL_REFUSED");
#endif
    return hooks;
}

}  // namespace

AppContext generate_context() {
    AppContext context;
    context.manifest = &webview::app_manifest();
    context.assets = &embedded_assets();
    if (auto icon = app_resources().load("/pellix-icon.png")) context.icon_png = std::move(*icon);
    return context;
}

// The setup hook: runs once the main window exists, before the page loads. Nothing in it stops the
// start.
static void setup_app(webview::gtk::GtkHost& host, const AppContext& context, core::Backend& backend) {
    write_startup_log("Pellix setup entered");
    if (context.icon_png.empty()) {
        std::fprintf(stderr, "Cannot apply Pellix taskbar icon: the build has no icon\n");
    } else if (auto applied = host.set_main_window_icon(context.icon_png); !applied) {
        std::fprintf(stderr, "Cannot apply Pellix taskbar icon: %s\n", applied.error().c_str());
    }
    // Shows the window if the interface has not done so 3 s after set-up.
    host.post_to_ui_after(kRevealFallback, [&host] {
        const std::optional<bool> visible = host.main_window_visible();
        if (visible && !*visible) (void)host.show_main_window();
    });
    allow_instance_screenshots(host, backend);
    write_startup_log("Pellix setup complete");
}

int run() {
    write_startup_log("Pellix runtime starting");
    auto folder = data_folder();
    if (!folder) {
        report_storage_failure(folder.error());
        return 1;
    }
    ShellEvents events;
    core::BackendOptions backend_options;
    backend_options.data_dir = *folder;
    backend_options.events = &events;
    net::use_http_clients(backend_options, net::system_network());
    log_startup_stages(backend_options);
    auto created = core::Backend::create(std::move(backend_options));
    if (!created) {
        report_storage_failure(created.error());
        return 1;
    }
    const std::shared_ptr<core::Backend> backend = std::move(*created);
    // Game arguments (with the access token) that a launcher which ended mid-start left behind.
    (void)launch::remove_stale_argument_files(backend->data_dir / "temp");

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
    core::Runtime runtime;
    auto scope = std::make_shared<webview::AssetScope>(
        webview::AssetScope::manifest_patterns(platform::local_data_base().value()));

    // The host's callbacks reach the parts built after it through these.
    Dispatcher* dispatcher = nullptr;
    webview::gtk::GtkHost* shell = nullptr;

    webview::gtk::HostOptions options;
    options.assets = context->assets;
    options.scope = scope;
    options.web_data_folder = *folder / "webview";
    options.run_blocking = [&runtime](std::function<void()> work) { runtime.blocking.post(std::move(work)); };
    options.console_to_stdout = hooks.web_console;
    if (hooks.no_reveal)
        options.extra_page_script = "window.__PELLIX_TEST__ = Object.freeze({ noReveal: true });";
    if (hooks.policy_probe)
        options.extra_page_script += R"JS(
document.addEventListener('securitypolicyviolation', (e) => console.log('pellix-page: violation ' + e.violatedDirective));
window.addEventListener('DOMContentLoaded', () => {
  const s = document.createElement('script');
  s.textContent = "console.log('pellix-page: injected script ran')";
  document.head.append(s);
});)JS";
    options.invoke_handler = [&dispatcher](webview::InvokeCall call) {
        return dispatcher->invoke_handler(std::move(call));
    };
    if (hooks.busy_until_refused) backend->busy_instances.lock()->emplace(kTestBusyKey, core::CancelFlag());
    options.close_requested = [&shell, &backend, hooks] {
        const bool allowed = judge_close_request(read_close_facts(*backend), *shell);
        if (!allowed && hooks.busy_until_refused &&
            backend->busy_instances.lock()->erase(std::string(kTestBusyKey)) > 0)
            std::fprintf(stderr, "pellix-test: busy mark released\n");
        return allowed;
    };
    options.setup = [&shell, &context, &backend] { setup_app(*shell, *context, *backend); };

    webview::gtk::GtkHost host(std::move(options));
    shell = &host;
    events.attach(&host);
    ShellMaterialEffects material(host);
    commands::CommandOptions command_options;
    ShellServices shell_services(host, host);
    use_program_services(command_options, runtime, host, shell_services);
    Dispatcher routes(AppServices{host, runtime, material, backend, {}, &command_options});
    dispatcher = &routes;
    const int code = host.run();
    // Nothing is saved at exit (every change was saved when it happened), and async bodies may still
    // be running on the workers: end the process here rather than tear down what they use.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace pellix::app

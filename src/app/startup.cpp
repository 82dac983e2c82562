#include "app/startup.h"

#include <chrono>
#include <cstdio>
#include <string_view>

#include "app/close_guard.h"
#include "app/dispatcher.h"
#include "app/startup_log.h"
#include "content/change.h"
#include "java/java_discovery.h"
#include "launch/argument_file.h"
#include "launch/supervision.h"
#include "net/shared_clients.h"
#include "webview/manifest.h"

namespace pellix::app {

namespace {

constexpr std::chrono::seconds kRevealFallback{3};

// The manifest names its fixed folders under "$LOCALDATA/Pellix", the desktop's data folder; the
// test host's data folder is wherever it was told, so the folders are placed under the actual one.
std::vector<std::string> data_folder_scope(const std::filesystem::path& data_dir) {
    constexpr std::string_view kDefaultFolder = "$LOCALDATA/Pellix";
    std::string folder = data_dir.lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::vector<std::string> out;
    for (const std::string_view pattern : webview::app_manifest().asset_scope) {
        PELLIX_CHECK(pattern.starts_with(kDefaultFolder));
        out.push_back(folder + std::string(pattern.substr(kDefaultFolder.size())));
    }
    return out;
}

}  // namespace

core::Result<std::unique_ptr<Program>> wire_program(ProgramOptions options) {
    std::unique_ptr<Program> program(new Program());
    core::BackendOptions backend_options;
    backend_options.data_dir = options.data_dir;
    backend_options.events = &program->events_;
    backend_options.runtime = &program->runtime_;
    net::use_http_clients(backend_options, std::move(options.network));
    log_startup_stages(backend_options);
    program->backend_ = PELLIX_TRY(core::Backend::create(std::move(backend_options)));
    // Game arguments (with the access token) that a launcher which ended mid-start left behind.
    (void)launch::remove_stale_argument_files(program->backend_->data_dir / "temp");
    // Content changes that a kill interrupted are finished or undone before any command can touch
    // their instances.
    content::recover_content_changes(*program->backend_);
    program->scope_ = std::make_shared<webview::AssetScope>(data_folder_scope(options.data_dir));
    return program;
}

// The workers finish before the program goes: a pending reveal gives up at once.
Program::~Program() {
    ending_.set();
    shut_down();
}

void Program::override_presence(presence::IpcEndpoint endpoint, presence::PresenceConfig config) {
    PELLIX_CHECK(presence_ == nullptr);
    presence_endpoint_ = std::move(endpoint);
    presence_config_ = std::move(config);
}

void Program::shut_down() {
    if (presence_) presence_->stop();
    // A game still running is left to run; the threads that watch it end here.
    launch::end_game_supervision(*backend_);
}

std::function<bool(webview::InvokeCall)> Program::invoke_handler() {
    return [this](webview::InvokeCall call) {
        PELLIX_CHECK(dispatcher_ != nullptr);
        return dispatcher_->invoke_handler(std::move(call));
    };
}

std::function<bool()> Program::close_requested() {
    return [this] {
        PELLIX_CHECK(host_events_ != nullptr);
        return judge_close_request(read_close_facts(*backend_), *host_events_);
    };
}

void Program::attach(webview::Shell& shell, webview::DialogService& dialogs, core::DialogService& confirm,
                     core::EventSink& events) {
    PELLIX_CHECK(shell_ == nullptr);
    shell_ = &shell;
    host_events_ = &events;
    material_ = std::make_unique<ShellMaterialEffects>(shell);
    shell_services_ = std::make_unique<ShellServices>(shell, dialogs);
    core::Backend& backend = *backend_;
    command_options_.java_search = java::JavaSearchEnvironment::from_environment(
        [&backend](std::string_view name) { return backend.environment_variable(name); });
    use_program_services(command_options_, runtime_, confirm, *shell_services_);
    dispatcher_ =
        std::make_unique<Dispatcher>(AppServices{shell, runtime_, *material_, backend_, &command_options_});
    events_.attach(&events);
}

void Program::window_ready() {
    PELLIX_CHECK(shell_ != nullptr);
    PELLIX_CHECK(presence_ == nullptr);
    presence::PresenceWorkerOptions presence;
    presence.state = presence::presence_state(*backend_);
    presence.backend = backend_;
    presence.events = &events_;
    presence.clock = &backend_->clock;
    presence.config = presence_config_;
    presence.endpoint = presence_endpoint_;
    presence_ = std::make_unique<presence::PresenceWorker>(std::move(presence));
    allow_instance_screenshots(*shell_, *backend_);
    webview::Shell& shell = *shell_;
    runtime_.workers.post([&shell, ending = ending_] {
        if (ending.wait_for(kRevealFallback)) return;
        shell.post_to_ui([&shell] {
            const std::optional<bool> visible = shell.main_window_visible();
            if (visible && !*visible) (void)shell.show_main_window();
        });
    });
}

void report_storage_failure(const core::BackendError& error) {
    std::fprintf(stderr, "Cannot initialize Pellix data storage: %s\n",
                 core::debug_backend_error(error).c_str());
}

}  // namespace pellix::app

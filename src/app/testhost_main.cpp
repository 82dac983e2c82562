// pellix-testhost: the backend, dispatcher, permissions, asset table and policy of pellix, served
// over HTTP on 127.0.0.1 for a headless browser (see webview/loopback/loopback_host.h). Built for
// tests only and never installed.
//
//     pellix-testhost --data DIR [--port N] [--host-map HOST=127.0.0.1:PORT]... [--ca-file PEM]
//
// When ready it prints exactly one line on standard output:
//     pellix-testhost listening http://127.0.0.1:PORT/ token TOKEN
// and it stops on SIGTERM or SIGINT.

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "app/close_guard.h"
#include "app/dispatcher.h"
#include "app/shell_services.h"
#include "app/startup.h"
#include "app/startup_log.h"
#include "app/window_material.h"
#include "commands/command_services.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/runtime.h"
#include "launch/argument_file.h"
#include "net/backend_clients.h"
#include "webview/asset_scope.h"
#include "webview/loopback/loopback_host.h"
#include "webview/loopback/mapped_network.h"

namespace {

namespace fs = std::filesystem;
using namespace pellix;

struct Arguments {
    fs::path data;
    std::uint16_t port = 0;
    std::map<std::string, std::uint16_t, std::less<>> host_map;
    std::optional<fs::path> ca_file;
};

[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr,
                 "pellix-testhost: %s\nusage: pellix-testhost --data DIR [--port N] "
                 "[--host-map HOST=127.0.0.1:PORT]... [--ca-file PEM]\n",
                 problem.c_str());
    std::exit(2);
}

Arguments parse_arguments(int argc, char** argv) {
    Arguments out;
    bool have_data = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc) usage("missing value for " + std::string(flag));
        const std::string_view value = argv[++i];
        if (flag == "--data") {
            if (value.empty()) usage("--data needs a folder");
            out.data = fs::absolute(value).lexically_normal();
            have_data = true;
        } else if (flag == "--port") {
            unsigned port = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (ec != std::errc() || end != value.data() + value.size() || port > 65535)
                usage("invalid --port " + std::string(value));
            out.port = static_cast<std::uint16_t>(port);
        } else if (flag == "--host-map") {
            auto mapped = webview::loopback::parse_host_map(value);
            if (!mapped) usage(mapped.error());
            out.host_map.insert_or_assign(mapped->first, mapped->second);
        } else if (flag == "--ca-file") {
            out.ca_file = fs::path(value);
        } else {
            usage("unknown argument " + std::string(flag));
        }
    }
    if (!have_data) usage("--data is required");
    return out;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) usage("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The manifest's scope with the data folder in place of "$LOCALDATA/Pellix".
std::vector<std::string> scope_patterns(const fs::path& data) {
    std::vector<std::string> out;
    for (std::string pattern : webview::AssetScope::manifest_patterns("/")) {
        constexpr std::string_view kPrefix = "/Pellix";
        out.push_back(data.string() + pattern.substr(kPrefix.size()));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Every thread inherits the mask, so the signals reach only the waiting thread below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    const Arguments args = parse_arguments(argc, argv);
    std::optional<std::string> ca;
    if (args.ca_file) ca = read_text(*args.ca_file);
    auto network = std::make_shared<const webview::loopback::MappedNetwork>(args.host_map, std::move(ca));

    app::ShellEvents events;
    std::error_code ec;
    fs::create_directories(args.data, ec);
    core::BackendOptions backend_options;
    backend_options.data_dir = args.data;
    backend_options.events = &events;
    net::use_http_clients(backend_options, network);
    app::log_startup_stages(backend_options);
    auto created = core::Backend::create(std::move(backend_options));
    if (!created) {
        std::fprintf(stderr, "Cannot initialize Pellix data storage: %s\n",
                     core::debug_backend_error(created.error()).c_str());
        return 1;
    }
    const std::shared_ptr<core::Backend> backend = std::move(*created);
    // Game arguments (with the access token) that a launcher which ended mid-start left behind.
    (void)launch::remove_stale_argument_files(backend->data_dir / "temp");

    core::Runtime runtime;
    app::Dispatcher* dispatcher = nullptr;
    webview::loopback::LoopbackHost* shell = nullptr;
    webview::loopback::LoopbackOptions options;
    options.assets = &app::embedded_assets();
    options.scope = std::make_shared<webview::AssetScope>(scope_patterns(args.data));
    options.port = args.port;
    options.invoke_handler = [&dispatcher](webview::InvokeCall call) {
        return dispatcher->invoke_handler(std::move(call));
    };
    options.close_requested = [&shell, &backend] {
        return app::judge_close_request(app::read_close_facts(*backend), *shell);
    };

    webview::loopback::LoopbackHost host(std::move(options));
    shell = &host;
    app::ShellMaterialEffects material(host);
    commands::CommandOptions command_options;
    app::ShellServices shell_services(host, host);
    app::use_program_services(command_options, runtime, host, shell_services);
    app::Dispatcher routes(app::AppServices{host, runtime, material, backend, {}, &command_options});
    dispatcher = &routes;
    events.attach(&host);

    // As in the desktop set-up, the screenshots of every available instance may be shown.
    app::allow_instance_screenshots(host, *backend);

    const auto port = host.bind();
    if (!port) {
        std::fprintf(stderr, "pellix-testhost: %s\n", port.error().c_str());
        return 1;
    }
    std::thread([&host, stop_signals] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        host.stop();
    }).detach();
    // The window shows itself 3 s after start if the page has not asked for it.
    std::thread([&host] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        host.post_to_ui([&host] {
            const std::optional<bool> visible = host.main_window_visible();
            if (visible && !*visible) (void)host.show_main_window();
        });
    }).detach();

    std::printf("pellix-testhost listening http://127.0.0.1:%u/ token %s\n", static_cast<unsigned>(*port),
                host.token().c_str());
    std::fflush(stdout);
    host.serve();
    // Async bodies may still run on the workers: end here rather than tear down what they use.
    std::fflush(nullptr);
    std::_Exit(0);
}

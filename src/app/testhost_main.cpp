// pellix-testhost: the backend, dispatcher, permissions, asset table and policy of pellix, served
// over HTTP on 127.0.0.1 for a headless browser (see webview/loopback/loopback_host.h). Built for
// tests only and never installed.
//
//     pellix-testhost --data DIR [--port N] [--host-map HOST=127.0.0.1:PORT]... [--ca-file PEM]
//
// When ready it prints exactly one line on standard output:
//     pellix-testhost listening http://127.0.0.1:PORT/ token TOKEN
// and it stops on SIGTERM or SIGINT.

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

#include "app/command_table.h"
#include "app/startup.h"
#include "platform/open_files.h"
#include "platform/stop_requests.h"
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

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so that the stop requests reach only the waiting thread below.
    platform::hold_stop_requests();
    platform::raise_open_file_limit();

    const Arguments args = parse_arguments(argc, argv);
    std::optional<std::string> ca;
    if (args.ca_file) ca = read_text(*args.ca_file);
    auto network = std::make_shared<const webview::loopback::MappedNetwork>(args.host_map, std::move(ca));

    std::error_code ec;
    fs::create_directories(args.data, ec);
    auto wired = app::wire_program({.data_dir = args.data, .network = std::move(network)});
    if (!wired) {
        app::report_storage_failure(wired.error());
        return 1;
    }
    app::Program& program = **wired;

    webview::loopback::LoopbackOptions options;
    options.assets = &app::embedded_assets();
    options.scope = program.asset_scope();
    options.port = args.port;
    options.program_commands = app::command_names();
    options.invoke_handler = program.invoke_handler();
    options.close_requested = program.close_requested();
    webview::loopback::LoopbackHost host(std::move(options));
    program.attach(host);

    const auto port = host.bind();
    if (!port) {
        std::fprintf(stderr, "pellix-testhost: %s\n", port.error().c_str());
        return 1;
    }
    // The virtual window exists from the start.
    program.window_ready();
    std::thread([&host] {
        platform::wait_for_stop_request();
        host.stop();
    }).detach();
    std::printf("pellix-testhost listening http://127.0.0.1:%u/ token %s\n", static_cast<unsigned>(*port),
                host.token().c_str());
    std::fflush(stdout);
    host.serve();
    program.shut_down();
    // Async bodies may still run on the workers: end here rather than tear down what they use.
    std::fflush(nullptr);
    std::_Exit(0);
}

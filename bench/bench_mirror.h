#pragma once

// Pieces shared by the whole-flow benchmarks: file bodies made on the fly from a file's number (so
// neither the server nor the client holds them), their digests, a loopback HTTPS server in a child
// process, a game version published on it, a backend that reaches it, and a run of `curl
// --parallel` over a config file.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "net/backend_clients.h"
#include "support/test_network.h"
#include "support/test_tls.h"

extern char** environ;

namespace pellix::bench {

// The publisher's hosts a game mirror answers as.
inline const std::vector<std::string> kGameHosts = {"piston-meta.mojang.com", "piston-data.mojang.com",
                                                    "libraries.minecraft.net",
                                                    "resources.download.minecraft.net"};

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline std::uint64_t splitmix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The bytes of file `index` from `offset` on: each 8-byte word is a function of its position.
inline void fill(std::uint64_t index, std::uint64_t offset, char* out, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint64_t at = offset + i;
        const std::uint64_t word = splitmix((index << 40) ^ (at >> 3));
        out[i] = static_cast<char>(word >> ((at & 7) * 8));
    }
}

inline std::string hex_of(const unsigned char* digest, unsigned int length) {
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
        hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// The digest of file `index` of `size` bytes.
inline std::string digest_of(std::uint64_t index, std::uint64_t size, const EVP_MD* md = EVP_sha1()) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, md, nullptr);
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t offset = 0; offset < size; offset += buffer.size()) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
        fill(index, offset, buffer.data(), n);
        EVP_DigestUpdate(ctx, buffer.data(), n);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    return hex_of(digest, length);
}

inline std::string sha1_text(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    return hex_of(digest, length);
}

// Serves generated bodies: `route` maps a request path to a file number, or -1 for a 404; `fixed`
// answers paths with stored bodies first.
struct MirrorRoutes {
    std::function<const std::string*(const std::string& path)> fixed;
    std::function<long(const std::string& path)> route;
    const std::vector<std::uint64_t>* sizes = nullptr;
};

// The child: serves the routes on `names` until the parent closes the control pipe. Each byte the
// parent writes there is answered on the report pipe with the number of requests served so far.
[[noreturn]] inline void serve_mirror(const std::vector<std::string>& names, const MirrorRoutes& routes,
                                      int report_pipe, int control_pipe) {
    testing::TestHttpsServer server(names);
    std::atomic<std::uint64_t> requests{0};
    server.server().set_keep_alive_max_count(100000);
    server.server().new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.server().Get(".*", [&routes, &requests](const httplib::Request& req, httplib::Response& res) {
        requests.fetch_add(1);
        if (routes.fixed) {
            if (const std::string* body = routes.fixed(req.path)) {
                res.set_content(*body, "application/octet-stream");
                return;
            }
        }
        const long index = routes.route(req.path);
        if (index < 0 || static_cast<std::size_t>(index) >= routes.sizes->size()) {
            res.status = 404;
            return;
        }
        const auto file = static_cast<std::uint64_t>(index);
        res.set_content_provider((*routes.sizes)[file], "application/octet-stream",
                                 [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     char buffer[64 * 1024];
                                     const std::size_t n = std::min(length, sizeof buffer);
                                     fill(file, offset, buffer, n);
                                     return sink.write(buffer, n);
                                 });
    });
    server.start();
    const std::uint16_t port = server.port();
    if (::write(report_pipe, &port, sizeof port) != sizeof port) ::_exit(2);
    char byte;
    while (::read(control_pipe, &byte, 1) > 0) {
        const std::uint64_t served = requests.load();
        if (::write(report_pipe, &served, sizeof served) != sizeof served) ::_exit(2);
    }
    ::_exit(0);
}

// A mirror started by start_mirror; pid -1 when it could not be started.
struct MirrorProcess {
    pid_t pid = -1;
    std::uint16_t port = 0;
    int control_fd = -1;
    int report_fd = -1;

    // The requests the mirror has served so far.
    std::uint64_t requests() const {
        std::uint64_t served = 0;
        const char byte = 1;
        if (::write(control_fd, &byte, 1) != 1 || ::read(report_fd, &served, sizeof served) != sizeof served)
            return ~0ull;
        return served;
    }
    void stop() {
        if (pid <= 0) return;
        ::close(control_fd);
        ::close(report_fd);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

inline MirrorProcess start_mirror(const std::vector<std::string>& names, const MirrorRoutes& routes) {
    MirrorProcess process;
    int port_pipe[2], stop_pipe[2];
    if (::pipe(port_pipe) != 0 || ::pipe(stop_pipe) != 0) return process;
    const pid_t pid = ::fork();
    if (pid < 0) return process;
    if (pid == 0) {
        ::close(port_pipe[0]);
        ::close(stop_pipe[1]);
        serve_mirror(names, routes, port_pipe[1], stop_pipe[0]);
    }
    ::close(port_pipe[1]);
    ::close(stop_pipe[0]);
    if (::read(port_pipe[0], &process.port, sizeof process.port) != sizeof process.port) return process;
    process.pid = pid;
    process.report_fd = port_pipe[0];
    process.control_fd = stop_pipe[1];
    return process;
}

// Runs a program with arguments, its standard output sent to /dev/null when `quiet`; its exit
// status, or -1.
inline int run_program(std::vector<std::string> args, bool quiet = false) {
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh folder for one benchmark run under the temporary folder, holding the test authority's
// certificate as "ca.pem" for curl.
inline std::filesystem::path make_work_folder(std::string_view name, const std::string& authority_pem) {
    const std::filesystem::path work = std::filesystem::canonical(std::filesystem::temp_directory_path()) /
                                       fmt::format("pellix-{}-bench-{}", name, ::getpid());
    std::filesystem::create_directories(work);
    std::ofstream(work / "ca.pem") << authority_pem;
    return work;
}

// A backend with its data in `work`/data that reaches every one of `hosts` on the mirror's
// `port` and downloads `concurrency` files at a time; null, with the reason on standard error,
// when it cannot be made. Events go to `events` (none when null).
inline std::shared_ptr<core::Backend> make_mirror_backend(const std::filesystem::path& work,
                                                          const std::vector<std::string>& hosts,
                                                          std::uint16_t port, int concurrency,
                                                          core::EventSink* events = nullptr) {
    auto network = std::make_shared<testing::TestNetwork>();
    for (const auto& host : hosts)
        network->map(host, port);
    core::BackendOptions options;
    options.data_dir = work / "data";
    options.events = events;
    net::use_http_clients(options, network);
    auto backend = core::Backend::create(std::move(options));
    if (!backend) {
        fmt::print(stderr, "backend: {}\n", backend.error().message);
        return nullptr;
    }
    (*backend)->state.lock()->settings.concurrency = concurrency;
    return std::move(*backend);
}

// Writes curl's config into `work`/curl.txt: trust `work`/ca.pem, pin every host to the mirror's
// port, and fetch each `https://host/path` URL (the port is added) to `output(i)`.
template <class Output>
std::filesystem::path write_curl_config(const std::filesystem::path& work,
                                        const std::vector<std::string>& hosts, std::uint16_t port,
                                        const std::vector<std::string>& urls, Output output) {
    const std::filesystem::path path = work / "curl.txt";
    std::ofstream config(path);
    config << fmt::format("cacert = \"{}\"\n", (work / "ca.pem").string());
    for (const auto& host : hosts)
        config << fmt::format("resolve = \"{}:{}:127.0.0.1\"\n", host, port);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        std::string url = urls[i];
        url.insert(url.find('/', 8), fmt::format(":{}", port));
        config << fmt::format("url = \"{}\"\noutput = \"{}\"\n", url, output(i).string());
    }
    config << "create-dirs\n";
    return path;
}

// `curl --parallel --parallel-max <n>` over a config file of url/output pairs.
inline int run_curl(const std::string& config, int parallel) {
    return run_program({"curl", "--silent", "--no-progress-meter", "--show-error", "--fail", "--parallel",
                        "--parallel-max", std::to_string(parallel), "--config", config});
}

// One timed run of curl into an emptied `out` after a sync, so it starts without earlier writes
// pending; its wall time in seconds, or none when curl failed.
inline std::optional<double> time_curl(const std::filesystem::path& config, const std::filesystem::path& out,
                                       int parallel) {
    std::filesystem::remove_all(out);
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    if (run_curl(config.string(), parallel) != 0) {
        fmt::print(stderr, "curl failed\n");
        return std::nullopt;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What sets one benchmark's game version apart. Its files are the client jar (file 0), the libraries
// (files 1 to `libraries`, 16 KiB to 2 MiB) and the asset objects (log-uniform between the two
// bounds), their sizes drawn from `seed`.
struct GameShape {
    std::string id;           // the version's, which also names its document
    std::string asset_index;  // the asset index's, which also names its document
    std::uint64_t seed = 0;
    std::uint64_t client_bytes = 0;
    int libraries = 0;
    int objects = 0;
    double smallest_object = 0;
    double largest_object = 0;
    bool release = false;             // the version and its manifest entry say "type": "release"
    bool logging = false;             // the version names a log4j configuration file to fetch
    std::string java_component = {};  // the runtime the version asks for, none when empty
};

inline std::vector<std::uint64_t> game_file_sizes(const GameShape& shape) {
    std::mt19937_64 random(shape.seed);
    std::uniform_int_distribution<std::uint64_t> library(16 * 1024, 2 * 1024 * 1024);
    std::uniform_real_distribution<double> exponent(std::log(shape.smallest_object),
                                                    std::log(shape.largest_object));
    std::vector<std::uint64_t> sizes{shape.client_bytes};
    for (int i = 0; i < shape.libraries; ++i)
        sizes.push_back(library(random));
    for (int i = 0; i < shape.objects; ++i)
        sizes.push_back(static_cast<std::uint64_t>(std::exp(exponent(random))));
    return sizes;
}

// A game version as its publisher serves it: the documents by request path, the generated files by
// request path, and every URL a first preparation fetches, in the order it meets them.
struct Game {
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> digests;
    std::uint64_t total_bytes = 0;
    std::map<std::string, std::string> documents;
    std::unordered_map<std::string, long> routes;
    std::vector<std::string> urls;
};

inline Game make_game(const GameShape& shape) {
    using nlohmann::json;
    Game game;
    game.sizes = game_file_sizes(shape);
    const auto& sizes = game.sizes;
    auto& digests = game.digests;
    auto& documents = game.documents;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        digests.push_back(digest_of(i, sizes[i]));
        game.total_bytes += sizes[i];
    }
    const auto first_object = static_cast<std::size_t>(1 + shape.libraries);

    json index = {{"objects", json::object()}};
    for (std::size_t i = first_object; i < sizes.size(); ++i)
        index["objects"][fmt::format("minecraft/bench/object-{}.bin", i)] = {{"hash", digests[i]},
                                                                             {"size", sizes[i]}};
    json libraries = json::array();
    for (int i = 1; i <= shape.libraries; ++i) {
        const std::string path = fmt::format("bench/lib{0}/1.0/lib{0}-1.0.jar", i);
        libraries.push_back({{"name", fmt::format("bench:lib{}:1.0", i)},
                             {"downloads",
                              {{"artifact",
                                {{"path", path},
                                 {"sha1", digests[i]},
                                 {"size", sizes[i]},
                                 {"url", fmt::format("https://libraries.minecraft.net/f/{}", i)}}}}}});
    }
    const std::string index_path = fmt::format("/i/{}.json", shape.asset_index);
    const std::string version_path = fmt::format("/v/{}.json", shape.id);
    const std::string logging_path = "/l/client-1.12.xml";
    documents[index_path] = index.dump();
    json version = {
        {"id", shape.id},
        {"mainClass", "net.minecraft.client.main.Main"},
        {"assetIndex",
         {{"id", shape.asset_index},
          {"sha1", sha1_text(documents[index_path])},
          {"size", documents[index_path].size()},
          {"url", "https://piston-meta.mojang.com" + index_path}}},
        {"assets", shape.asset_index},
        {"downloads",
         {{"client",
           {{"sha1", digests[0]}, {"size", sizes[0]}, {"url", "https://piston-data.mojang.com/f/0"}}}}},
        {"javaVersion", {{"majorVersion", 17}}},
        {"libraries", libraries}};
    if (!shape.java_component.empty()) version["javaVersion"]["component"] = shape.java_component;
    if (shape.release) version["type"] = "release";
    if (shape.logging) {
        documents[logging_path] = "<Configuration status=\"WARN\"></Configuration>\n";
        version["logging"] = {{"client",
                               {{"argument", "-Dlog4j.configurationFile=${path}"},
                                {"file",
                                 {{"id", "client-1.12.xml"},
                                  {"sha1", sha1_text(documents[logging_path])},
                                  {"size", documents[logging_path].size()},
                                  {"url", "https://piston-data.mojang.com" + logging_path}}},
                                {"type", "log4j2-xml"}}}};
    }
    documents[version_path] = version.dump();
    json entry = {{"id", shape.id},
                  {"url", "https://piston-meta.mojang.com" + version_path},
                  {"sha1", sha1_text(documents[version_path])}};
    if (shape.release) entry["type"] = "release";
    documents["/mc/game/version_manifest_v2.json"] = json{{"versions", json::array({entry})}}.dump();

    for (const std::string& path :
         {std::string("/mc/game/version_manifest_v2.json"), version_path, index_path})
        game.urls.push_back("https://piston-meta.mojang.com" + path);
    if (shape.logging) game.urls.push_back("https://piston-data.mojang.com" + logging_path);
    game.urls.push_back("https://piston-data.mojang.com/f/0");
    game.routes["/f/0"] = 0;
    for (int i = 1; i <= shape.libraries; ++i) {
        game.urls.push_back(fmt::format("https://libraries.minecraft.net/f/{}", i));
        game.routes[fmt::format("/f/{}", i)] = i;
    }
    for (std::size_t i = first_object; i < sizes.size(); ++i) {
        const std::string path = fmt::format("/{}/{}", digests[i].substr(0, 2), digests[i]);
        if (game.routes.emplace(path, static_cast<long>(i)).second)
            game.urls.push_back("https://resources.download.minecraft.net" + path);
    }
    return game;
}

// A game's mirror on every one of kGameHosts, with a work folder holding curl's config for the
// game's URLs (their files go under `curl_out`).
struct GameMirror {
    MirrorProcess mirror;
    std::filesystem::path work;
    std::filesystem::path curl_out;
    std::filesystem::path curl_config;
};

// Serves `game` and makes the work folder "pellix-<name>-bench-<pid>"; none when the mirror could
// not be started.
inline std::optional<GameMirror> serve_game(const Game& game, std::string_view name) {
    // Made before the fork so that both processes know the same authority.
    const auto& authority = testing::TestCertificateAuthority::shared();
    const MirrorRoutes routes{.fixed = [&game](const std::string& path) -> const std::string* {
                                  const auto found = game.documents.find(path);
                                  return found == game.documents.end() ? nullptr : &found->second;
                              },
                              .route = [&game](const std::string& path) -> long {
                                  const auto found = game.routes.find(path);
                                  return found == game.routes.end() ? -1 : found->second;
                              },
                              .sizes = &game.sizes};
    GameMirror served;
    served.mirror = start_mirror(kGameHosts, routes);
    if (served.mirror.pid < 0) return std::nullopt;
    served.work = make_work_folder(name, authority.certificate_pem());
    served.curl_out = served.work / "curl";
    served.curl_config = write_curl_config(
        served.work, kGameHosts, served.mirror.port, game.urls,
        [&](std::size_t i) { return served.curl_out / fmt::format("{:02}/{}.bin", i % 64, i); });
    return served;
}

}  // namespace pellix::bench

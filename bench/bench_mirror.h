#pragma once

// Pieces shared by the whole-flow benchmarks: file bodies made from a file's number and their
// digests, a static web server (nginx) on a loopback port that serves them from a site folder, a
// game version published on it, a backend that reaches it, and a run of `curl --parallel` over a
// config file. Pellix and curl fetch the same URLs from the same server over the same TLS; the
// benchmarks that must see a server misbehave are tests, with the in-process servers there.

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "net/shared_clients.h"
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
    std::size_t i = 0;
    auto word_at = [index](std::uint64_t at) { return splitmix((index << 40) ^ (at >> 3)); };
    for (; i < length && ((offset + i) & 7) != 0; ++i)
        out[i] = static_cast<char>(word_at(offset + i) >> (((offset + i) & 7) * 8));
    for (; i + 8 <= length; i += 8) {
        const std::uint64_t word = word_at(offset + i);
        for (int b = 0; b < 8; ++b)
            out[i + b] = static_cast<char>(word >> (b * 8));
    }
    for (; i < length; ++i)
        out[i] = static_cast<char>(word_at(offset + i) >> (((offset + i) & 7) * 8));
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

// A static web server that only serves: nginx on a loopback port, run as the current user with
// its configuration, pid file, logs and temporary folders under `work`/nginx, answering every one
// of the mirrored host names with the test authority's certificate over HTTP/1.1 (keep-alive) and
// HTTP/2. The body of request path P is the file `work`/site/P/_body, so that a path may also be
// the folder of longer paths; any other path is a 404. It counts the requests it answered through
// its access log. Stopped by stop() or when it goes out of scope, and by the kernel when this
// process dies first.
class StaticMirror {
  public:
    StaticMirror() = default;
    StaticMirror(StaticMirror&& other) noexcept { *this = std::move(other); }
    StaticMirror& operator=(StaticMirror&& other) noexcept {
        std::swap(pid_, other.pid_);
        std::swap(port_, other.port_);
        std::swap(access_log_, other.access_log_);
        return *this;
    }
    ~StaticMirror() { stop(); }

    std::uint16_t port() const { return port_; }
    // The requests the server has answered so far: the lines of its access log.
    std::uint64_t requests() const {
        std::ifstream log(access_log_);
        return static_cast<std::uint64_t>(
            std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n'));
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Starts the server on the site folder `work`/site; none, with the reason on standard error,
    // when nginx is missing or does not come up.
    static std::optional<StaticMirror> start(const std::filesystem::path& work,
                                             const std::vector<std::string>& names);

  private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::filesystem::path access_log_;
};

inline constexpr std::string_view kNginx = "/usr/sbin/nginx";

// The file that holds the body of request `path` ("/a/b") under `site`.
inline std::filesystem::path site_file(const std::filesystem::path& site, std::string_view path) {
    return site / std::filesystem::path(path).relative_path() / "_body";
}

inline void write_site_file(const std::filesystem::path& site, std::string_view path, std::string_view body) {
    const auto file = site_file(site, path);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
}

// Writes generated file `index` of `size` bytes as the body of request `path`.
inline void write_generated_site_file(const std::filesystem::path& site, std::string_view path,
                                      std::uint64_t index, std::uint64_t size) {
    const auto file = site_file(site, path);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t offset = 0; offset < size; offset += buffer.size()) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
        fill(index, offset, buffer.data(), n);
        out.write(buffer.data(), static_cast<std::streamsize>(n));
    }
}

inline std::string pem_of(X509* certificate, EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (certificate != nullptr) PEM_write_bio_X509(bio, certificate);
    if (key != nullptr) PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

// A loopback port that was free a moment ago.
inline std::uint16_t free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

inline bool accepts_connections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

inline std::string nginx_config(const std::filesystem::path& prefix, const std::filesystem::path& site,
                                const std::vector<std::string>& names, std::uint16_t port) {
    std::string user;
    // Only a master started by root switches its workers to another user; keep them ours.
    if (::geteuid() == 0) {
        const passwd* account = ::getpwuid(::geteuid());
        const group* primary = ::getgrgid(::getegid());
        if (account != nullptr && primary != nullptr)
            user = fmt::format("user {} {};\n", account->pw_name, primary->gr_name);
    }
    std::string host_names;
    for (const auto& name : names)
        host_names += " " + name;
    const std::string p = prefix.string();
    return fmt::format(R"({user}daemon off;
master_process on;
worker_processes 8;
pid {p}/nginx.pid;
error_log {p}/error.log warn;
events {{
    worker_connections 1024;
}}
http {{
    access_log {p}/access.log;
    client_body_temp_path {p}/client_body;
    proxy_temp_path {p}/proxy;
    fastcgi_temp_path {p}/fastcgi;
    uwsgi_temp_path {p}/uwsgi;
    scgi_temp_path {p}/scgi;
    types {{ }}
    default_type application/octet-stream;
    sendfile on;
    tcp_nopush on;
    tcp_nodelay on;
    keepalive_timeout 120s;
    keepalive_requests 1000000;
    open_file_cache max=20000 inactive=120s;
    server {{
        listen 127.0.0.1:{port} ssl http2;
        server_name{host_names};
        ssl_certificate {p}/server.pem;
        ssl_certificate_key {p}/server.key;
        ssl_protocols TLSv1.2 TLSv1.3;
        ssl_session_cache shared:bench:10m;
        root {site};
        location / {{
            try_files $uri/_body =404;
        }}
    }}
}}
)",
                       fmt::arg("user", user), fmt::arg("p", p), fmt::arg("port", port),
                       fmt::arg("host_names", host_names), fmt::arg("site", site.string()));
}

inline std::optional<StaticMirror> StaticMirror::start(const std::filesystem::path& work,
                                                       const std::vector<std::string>& names) {
    if (::access(std::string(kNginx).c_str(), X_OK) != 0) {
        fmt::print(stderr,
                   "nginx is missing: the benchmarks serve their mirror with {} from Debian's nginx package "
                   "(scripts/setup installs it)\n",
                   kNginx);
        return std::nullopt;
    }
    const std::filesystem::path prefix = work / "nginx";
    const std::filesystem::path site = work / "site";
    std::filesystem::create_directories(prefix);
    std::filesystem::create_directories(site);
    const auto issued = testing::TestCertificateAuthority::shared().issue(names);
    std::ofstream(prefix / "server.pem") << pem_of(issued.certificate.get(), nullptr);
    std::ofstream(prefix / "server.key") << pem_of(nullptr, issued.key.get());

    // A port found free may be taken before nginx binds it: then nginx exits and another is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::uint16_t port = free_loopback_port();
        std::ofstream(prefix / "nginx.conf") << nginx_config(prefix, site, names, port);
        const std::string error_log = (prefix / "error.log").string();
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) break;
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);
            const int log = ::open(error_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) {
                ::dup2(log, STDOUT_FILENO);
                ::dup2(log, STDERR_FILENO);
            }
            const std::string binary(kNginx), prefix_arg = prefix.string() + "/",
                                              config = (prefix / "nginx.conf").string();
            ::execl(binary.c_str(), "nginx", "-p", prefix_arg.c_str(), "-e", error_log.c_str(), "-c",
                    config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        StaticMirror mirror;
        mirror.pid_ = pid;
        mirror.port_ = port;
        mirror.access_log_ = prefix / "access.log";
        for (int wait = 0; wait < 500; ++wait) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                mirror.pid_ = -1;
                break;
            }
            if (accepts_connections(port)) return mirror;
            ::usleep(10'000);
        }
        mirror.stop();
    }
    std::ifstream log(prefix / "error.log");
    fmt::print(stderr, "nginx did not start:\n{}\n",
               std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()));
    return std::nullopt;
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

// Writes curl's config into `work`/`name`: trust `work`/ca.pem, pin every host to the mirror's
// port, and fetch each `https://host/path` URL (the port is added) to `output(i)`.
template <class Output>
std::filesystem::path write_curl_config(const std::filesystem::path& work,
                                        const std::vector<std::string>& hosts, std::uint16_t port,
                                        const std::vector<std::string>& urls, Output output,
                                        std::string_view name = "curl.txt") {
    const std::filesystem::path path = work / name;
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

// `curl --parallel --parallel-max <n>` over a config file of url/output pairs. Pellix keeps one
// connection per transfer in flight, and so does curl over HTTP/1.1; left to HTTP/2, curl
// multiplexes every transfer over one connection, which one server worker then serves alone.
inline int run_curl(const std::string& config, int parallel, bool http2 = false) {
    return run_program({"curl", "--silent", "--no-progress-meter", "--show-error", "--fail", "--parallel",
                        "--parallel-max", std::to_string(parallel), http2 ? "--http2" : "--http1.1",
                        "--config", config});
}

// Forces every write of the file system that holds `folder` to disk, as syncfs does.
inline void flush_file_system(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

// One run of curl: the transfer, and the flush of its output after it.
struct CurlTime {
    double transfer = 0;
    double flush = 0;
    double seconds() const { return transfer + flush; }
};

// One timed run of curl into an emptied `out` after a sync, so it starts without earlier writes
// pending. Pellix answers once its files are on disk, so curl's run ends the same way: its time
// includes one flush of the output's file system after curl exits. None when curl failed.
inline std::optional<CurlTime> time_curl(const std::filesystem::path& config,
                                         const std::filesystem::path& out, int parallel) {
    std::filesystem::remove_all(out);
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    if (run_curl(config.string(), parallel) != 0) {
        fmt::print(stderr, "curl failed\n");
        return std::nullopt;
    }
    CurlTime time;
    time.transfer = seconds_since(start);
    const auto flushed = std::chrono::steady_clock::now();
    flush_file_system(out);
    time.flush = seconds_since(flushed);
    return time;
}

// What the server alone delivers: the same URLs fetched by curl into /dev/null, so that no disk
// write and no client-side check is in the way, over HTTP/1.1 (one connection per transfer, as the
// reference runs) and over HTTP/2 (all transfers multiplexed). Printed once per run beside the
// figures measured against it; false when curl failed.
inline bool report_server_alone(const std::filesystem::path& work, const std::vector<std::string>& hosts,
                                std::uint16_t port, const std::vector<std::string>& urls, std::uint64_t bytes,
                                int parallel) {
    const std::filesystem::path config = write_curl_config(
        work, hosts, port, urls, [](std::size_t) { return std::filesystem::path("/dev/null"); },
        "curl-null.txt");
    const double megabytes = static_cast<double>(bytes) / 1e6;
    std::string line = fmt::format(
        "server alone: nginx to curl --parallel-max {} into /dev/null, {} files, {:.1f} MB:", parallel,
        urls.size(), megabytes);
    for (const bool http2 : {false, true}) {
        double best = 1e9;
        for (int run = 0; run < 2; ++run) {  // the first also warms the server's caches
            const auto start = std::chrono::steady_clock::now();
            if (run_curl(config.string(), parallel, http2) != 0) {
                fmt::print(stderr, "curl failed\n");
                return false;
            }
            best = std::min(best, seconds_since(start));
        }
        line += fmt::format(" {} {:.3f} s ({:.0f} MB/s){}", http2 ? "HTTP/2" : "HTTP/1.1", best,
                            megabytes / best, http2 ? "" : ",");
    }
    fmt::print("{}\n", line);
    return true;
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

// What the disk alone takes to make the same bytes durable: every file of the site folder copied by
// `parallel` threads into a fresh folder beside it, the disk asked to start writing each file as
// soon as it is written, then one flush of the file system. No network, checksum, rename or record
// is in the way, so this is the floor for an install that answers only once its files are on disk.
// Printed once per run beside the server's figure, the better of two runs; false on a write error.
inline bool report_disk_alone(const std::filesystem::path& work, const std::filesystem::path& site,
                              int parallel) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(site)) {
        if (!entry.is_regular_file()) continue;
        files.push_back(fs::relative(entry.path(), site));
        bytes += entry.file_size();
    }
    const fs::path out = work / "disk-alone";
    double best = 1e9;
    for (int run = 0; run < 2; ++run) {
        fs::remove_all(out);
        for (const auto& file : files)
            fs::create_directories(out / file.parent_path());
        ::sync();
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        const auto start = std::chrono::steady_clock::now();
        // The kernel copies, so that no buffer of the process's own changes the memory it measures.
        auto copy = [&] {
            for (std::size_t i = next++; i < files.size() && !failed; i = next++) {
                const int in = ::open((site / files[i]).c_str(), O_RDONLY | O_CLOEXEC);
                const int fd =
                    ::open((out / files[i]).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                ssize_t got = in >= 0 && fd >= 0 ? 1 : -1;
                std::uint64_t length = 0;
                while (got > 0) {
                    got = ::copy_file_range(in, nullptr, fd, nullptr, 1 << 20, 0);
                    if (got > 0) length += static_cast<std::uint64_t>(got);
                }
                if (got == 0 && length > 0)
                    ::sync_file_range(fd, 0, static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
                if (in >= 0) ::close(in);
                if (fd >= 0) ::close(fd);
                if (got != 0) failed = true;
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < parallel; ++t)
            threads.emplace_back(copy);
        for (auto& thread : threads)
            thread.join();
        flush_file_system(out);
        if (failed) {
            fmt::print(stderr, "disk alone: a copy failed\n");
            return false;
        }
        best = std::min(best, seconds_since(start));
    }
    fs::remove_all(out);
    ::sync();
    const double megabytes = static_cast<double>(bytes) / 1e6;
    fmt::print(
        "disk alone: the same {} files, {:.1f} MB, written by {} threads and flushed: {:.3f} s ({:.0f} "
        "MB/s)\n",
        files.size(), megabytes, parallel, best, megabytes / best);
    return true;
}

// A game's mirror on every one of kGameHosts, with a work folder holding curl's config for the
// game's URLs (their files go under `curl_out`).
struct GameMirror {
    StaticMirror mirror;
    std::filesystem::path work;
    std::filesystem::path curl_out;
    std::filesystem::path curl_config;
};

// Writes `game`'s files into the site folder of the work folder "pellix-<name>-bench-<pid>", serves
// them and reports what the server alone delivers and what the disk alone takes; none when the mirror
// could not be started.
inline std::optional<GameMirror> serve_game(const Game& game, std::string_view name, int parallel) {
    const auto& authority = testing::TestCertificateAuthority::shared();
    GameMirror served;
    served.work = make_work_folder(name, authority.certificate_pem());
    const std::filesystem::path site = served.work / "site";
    for (const auto& [path, body] : game.documents)
        write_site_file(site, path, body);
    for (const auto& [path, index] : game.routes)
        write_generated_site_file(site, path, static_cast<std::uint64_t>(index),
                                  game.sizes[static_cast<std::size_t>(index)]);
    auto mirror = StaticMirror::start(served.work, kGameHosts);
    if (!mirror) return std::nullopt;
    served.mirror = std::move(*mirror);
    served.curl_out = served.work / "curl";
    served.curl_config = write_curl_config(
        served.work, kGameHosts, served.mirror.port(), game.urls,
        [&](std::size_t i) { return served.curl_out / fmt::format("{:02}/{}.bin", i % 64, i); });
    std::uint64_t bytes = game.total_bytes;
    for (const auto& [path, body] : game.documents)
        bytes += body.size();
    if (!report_server_alone(served.work, kGameHosts, served.mirror.port(), game.urls, bytes, parallel))
        return std::nullopt;
    if (!report_disk_alone(served.work, site, parallel)) return std::nullopt;
    return served;
}

}  // namespace pellix::bench

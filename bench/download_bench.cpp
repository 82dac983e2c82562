// Times run_download_manifest against `curl --parallel --parallel-max 8` on the same file list
// from a loopback HTTPS server: 4,000 files of 1-64 KiB and 5 files of 20 MiB, 8 transfers at once.
//
//   download_bench
//
// The server runs in a child process so that the peak resident memory measured here is the
// engine's own. Its bodies are made on the fly from each file's number, so neither side holds them.
// Each side runs twice in turn into a fresh folder and the best time counts. Exits with 1 when the
// engine takes more than 1.15 times curl's time or its peak RSS passes 150 MiB, with 2 on a setup
// failure.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "core/backend.h"
#include "core/operation_progress.h"
#include "core/runtime.h"
#include "net/backend_clients.h"
#include "net/download_engine.h"
#include "support/test_network.h"
#include "support/test_tls.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kSmallFiles = 4000;
constexpr int kLargeFiles = 5;
constexpr std::uint64_t kLargeSize = 20ull << 20;
constexpr int kConcurrency = 8;
constexpr int kRuns = 2;
constexpr double kMaximumRatio = 1.15;
constexpr long kMaximumRssKib = 150 * 1024;
constexpr std::string_view kHost = "files.example.com";

std::uint64_t splitmix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The bytes of file `index` from `offset` on: each 8-byte word is a function of its position.
void fill(std::uint64_t index, std::uint64_t offset, char* out, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint64_t at = offset + i;
        const std::uint64_t word = splitmix((index << 40) ^ (at >> 3));
        out[i] = static_cast<char>(word >> ((at & 7) * 8));
    }
}

std::vector<std::uint64_t> file_sizes() {
    std::mt19937_64 random(42);
    std::uniform_int_distribution<std::uint64_t> small(1024, 64 * 1024);
    std::vector<std::uint64_t> sizes;
    for (int i = 0; i < kSmallFiles; ++i)
        sizes.push_back(small(random));
    for (int i = 0; i < kLargeFiles; ++i)
        sizes.push_back(kLargeSize);
    return sizes;
}

std::string sha1_of(std::uint64_t index, std::uint64_t size) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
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
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
        hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// The child: serves /f/<index> until the parent closes the pipe.
[[noreturn]] void serve(const std::vector<std::uint64_t>& sizes, int port_pipe, int stop_pipe) {
    pellix::testing::TestHttpsServer server({std::string(kHost)});
    server.server().set_keep_alive_max_count(100000);
    server.server().Get(R"(/f/(\d+))", [&sizes](const httplib::Request& req, httplib::Response& res) {
        const std::uint64_t index = std::stoull(req.matches[1]);
        if (index >= sizes.size()) {
            res.status = 404;
            return;
        }
        res.set_content_provider(sizes[index], "application/octet-stream",
                                 [index](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     char buffer[64 * 1024];
                                     const std::size_t n = std::min(length, sizeof buffer);
                                     fill(index, offset, buffer, n);
                                     return sink.write(buffer, n);
                                 });
    });
    server.start();
    const std::uint16_t port = server.port();
    if (::write(port_pipe, &port, sizeof port) != sizeof port) ::_exit(2);
    char byte;
    while (::read(stop_pipe, &byte, 1) > 0) {
    }
    ::_exit(0);
}

int run_curl(const fs::path& config) {
    std::vector<std::string> args = {
        "curl",       "--silent",       "--no-progress-meter",        "--show-error", "--fail",
        "--parallel", "--parallel-max", std::to_string(kConcurrency), "--config",     config.string()};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const auto sizes = file_sizes();
    std::uint64_t total_bytes = 0;
    for (auto size : sizes)
        total_bytes += size;

    // Made before the fork so that both processes know the same authority.
    const auto& authority = pellix::testing::TestCertificateAuthority::shared();
    int port_pipe[2], stop_pipe[2];
    if (::pipe(port_pipe) != 0 || ::pipe(stop_pipe) != 0) return 2;
    const pid_t server_pid = ::fork();
    if (server_pid < 0) return 2;
    if (server_pid == 0) {
        ::close(port_pipe[0]);
        ::close(stop_pipe[1]);
        serve(sizes, port_pipe[1], stop_pipe[0]);
    }
    ::close(port_pipe[1]);
    ::close(stop_pipe[0]);
    std::uint16_t port = 0;
    if (::read(port_pipe[0], &port, sizeof port) != sizeof port) return 2;

    std::vector<std::string> digests;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        digests.push_back(sha1_of(i, sizes[i]));

    const fs::path work =
        fs::canonical(fs::temp_directory_path()) / fmt::format("pellix-download-bench-{}", ::getpid());
    fs::create_directories(work);
    { std::ofstream(work / "ca.pem") << authority.certificate_pem(); }

    // curl: the same files, trusting the test authority, the name pinned to the server.
    const fs::path curl_out = work / "curl";
    {
        std::ofstream config(work / "curl.txt");
        config << fmt::format("cacert = \"{}\"\nresolve = \"{}:{}:127.0.0.1\"\n", (work / "ca.pem").string(),
                              kHost, port);
        for (std::size_t i = 0; i < sizes.size(); ++i)
            config << fmt::format("url = \"https://{}:{}/f/{}\"\noutput = \"{}/{}.bin\"\n", kHost, port, i,
                                  curl_out.string(), i);
    }

    auto network = std::make_shared<pellix::testing::TestNetwork>();
    network->map(std::string(kHost), port);
    pellix::core::BackendOptions options;
    options.data_dir = work / "data";
    pellix::net::use_http_clients(options, network);
    auto backend = pellix::core::Backend::create(std::move(options));
    if (!backend) {
        fmt::print(stderr, "backend: {}\n", backend.error().message);
        return 2;
    }
    (*backend)->state.lock()->settings.concurrency = kConcurrency;
    pellix::core::Runtime runtime;
    pellix::net::DownloadServices services{.runtime = runtime};
    const fs::path engine_out = work / "engine";

    double best_curl = 1e9, best_engine = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        fs::remove_all(curl_out);
        fs::create_directories(curl_out);
        ::sync();  // each side starts without the other's writes still pending
        auto start = Clock::now();
        if (run_curl(work / "curl.txt") != 0) {
            fmt::print(stderr, "curl failed\n");
            return 2;
        }
        const double curl_took = seconds_since(start);
        best_curl = std::min(best_curl, curl_took);

        fs::remove_all(engine_out);
        std::vector<pellix::net::DownloadArtifact> manifest;
        for (std::size_t i = 0; i < sizes.size(); ++i)
            manifest.push_back({sizes[i], fmt::format("https://{}/f/{}", kHost, i),
                                engine_out / fmt::format("{:02}", i % 64) / fmt::format("{}.bin", i),
                                pellix::core::Checksum{digests[i], "sha1"}});
        pellix::core::OperationProgress operation;
        ::sync();
        start = Clock::now();
        auto result =
            pellix::net::run_download_manifest(**backend, services, operation, "bench", std::move(manifest));
        const double took = seconds_since(start);
        if (!result) {
            fmt::print(stderr, "engine: {} {}\n", result.error().code, result.error().message);
            return 2;
        }
        if (operation.counters->completed != sizes.size() || operation.counters->downloaded != total_bytes) {
            fmt::print(stderr, "engine: counters disagree\n");
            return 2;
        }
        best_engine = std::min(best_engine, took);
        fmt::print("run {}: curl {:.3f} s, engine {:.3f} s\n", run + 1, curl_took, took);
    }

    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const long rss_kib = usage.ru_maxrss;

    ::close(stop_pipe[1]);
    ::waitpid(server_pid, nullptr, 0);
    fs::remove_all(work);

    const double ratio = best_engine / best_curl;
    fmt::print("files {} ({:.1f} MiB), concurrency {}\n", sizes.size(), total_bytes / 1048576.0,
               kConcurrency);
    fmt::print(
        "curl --parallel: {:.3f} s\nrun_download_manifest: {:.3f} s\nratio: {:.3f} (target <= {:.2f})\n",
        best_curl, best_engine, ratio, kMaximumRatio);
    fmt::print("peak RSS: {:.1f} MiB (limit {} MiB)\n", rss_kib / 1024.0, kMaximumRssKib / 1024);
    return ratio <= kMaximumRatio && rss_kib <= kMaximumRssKib ? 0 : 1;
}

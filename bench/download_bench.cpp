// Times run_download_manifest against `curl --parallel --parallel-max 8` on the same file list
// from a loopback HTTPS server (nginx): 4,000 files of 1-64 KiB and 5 files of 20 MiB, 8 transfers
// at once.
//
//   download_bench
//
// The server runs in processes of its own so that the peak resident memory measured here is the
// engine's own. The engine answers once its files are on disk, so curl's time includes one flush of
// its output's file system after it exits. Each side runs twice in turn into a fresh folder and the
// best time counts. Exits with 1 when the
// engine takes more than 1.15 times curl's time or its peak RSS passes 150 MiB, with 2 on a setup
// failure.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_mirror.h"
#include "core/backend.h"
#include "core/operation_progress.h"
#include "core/runtime.h"
#include "net/download_engine.h"
#include "support/test_tls.h"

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

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const auto sizes = file_sizes();
    std::uint64_t total_bytes = 0;
    for (auto size : sizes)
        total_bytes += size;

    const auto& authority = pellix::testing::TestCertificateAuthority::shared();
    const fs::path work = pellix::bench::make_work_folder("download", authority.certificate_pem());
    std::vector<std::string> digests;
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        digests.push_back(pellix::bench::digest_of(i, sizes[i]));
        urls.push_back(fmt::format("https://{}/f/{}", kHost, i));
        pellix::bench::write_generated_site_file(work / "site", fmt::format("/f/{}", i), i, sizes[i]);
    }
    auto mirror = pellix::bench::StaticMirror::start(work, {std::string(kHost)});
    if (!mirror) return 2;
    const std::uint16_t port = mirror->port();
    if (!pellix::bench::report_server_alone(work, {std::string(kHost)}, port, urls, total_bytes,
                                            kConcurrency))
        return 2;

    // curl: the same files, trusting the test authority, the name pinned to the server.
    const fs::path curl_out = work / "curl";
    const fs::path curl_config =
        pellix::bench::write_curl_config(work, {std::string(kHost)}, port, urls,
                                         [&](std::size_t i) { return curl_out / fmt::format("{}.bin", i); });

    const auto backend = pellix::bench::make_mirror_backend(work, {std::string(kHost)}, port, kConcurrency);
    if (!backend) return 2;
    pellix::core::Runtime runtime;
    pellix::net::DownloadServices services{.runtime = runtime};
    const fs::path engine_out = work / "engine";

    double best_curl = 1e9, best_engine = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const auto curl_took = pellix::bench::time_curl(curl_config, curl_out, kConcurrency);
        if (!curl_took) return 2;
        best_curl = std::min(best_curl, curl_took->seconds());

        fs::remove_all(engine_out);
        std::vector<pellix::net::DownloadArtifact> manifest;
        for (std::size_t i = 0; i < sizes.size(); ++i)
            manifest.push_back({sizes[i], urls[i],
                                engine_out / fmt::format("{:02}", i % 64) / fmt::format("{}.bin", i),
                                pellix::core::Checksum{digests[i], "sha1"}});
        pellix::core::OperationProgress operation;
        ::sync();
        const auto start = Clock::now();
        auto result =
            pellix::net::run_download_manifest(*backend, services, operation, "bench", std::move(manifest));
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
        fmt::print("run {}: curl {:.3f} s ({:.3f} s + flush {:.3f} s), engine {:.3f} s\n", run + 1,
                   curl_took->seconds(), curl_took->transfer, curl_took->flush, took);
    }

    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const long rss_kib = usage.ru_maxrss;

    mirror->stop();
    fs::remove_all(work);

    const double ratio = best_engine / best_curl;
    fmt::print("files {} ({:.1f} MiB), concurrency {}\n", sizes.size(), total_bytes / 1048576.0,
               kConcurrency);
    fmt::print(
        "curl --parallel with its flush: {:.3f} s\nrun_download_manifest: {:.3f} s\nratio: {:.3f} (target <= "
        "{:.2f})\n",
        best_curl, best_engine, ratio, kMaximumRatio);
    fmt::print("peak RSS: {:.1f} MiB (limit {} MiB)\n", rss_kib / 1024.0, kMaximumRssKib / 1024);
    return ratio <= kMaximumRatio && rss_kib <= kMaximumRssKib ? 0 : 1;
}

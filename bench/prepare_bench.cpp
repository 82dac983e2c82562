// Times prepare_version of a game version with 60 libraries and 3,500 asset objects (1 KiB-2 MiB,
// log-uniform) from a loopback HTTPS mirror at concurrency 8, against `curl --parallel
// --parallel-max 8` over the same URL list; then the re-preparation with everything in place
// against `sha1sum` over the same files.
//
//   prepare_bench
//
// The mirror runs in a child process and makes each body on the fly from the file's number. Each
// side runs twice in turn and the best time counts. Exits with 1 when the preparation takes more
// than 1.2 times curl's time, when the re-preparation takes more than 1.5 times sha1sum's or makes
// a request, and with 2 on a setup failure.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_mirror.h"
#include "core/backend.h"
#include "core/events.h"
#include "core/instance.h"
#include "core/instance_registry.h"
#include "core/operation_context.h"
#include "core/runtime.h"
#include "game/prepare.h"
#include "support/test_tls.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kLibraries = 60;
constexpr int kObjects = 3500;
constexpr int kConcurrency = 8;
constexpr int kRuns = 2;
constexpr double kMaximumPrepareRatio = 1.2;
constexpr double kMaximumReuseRatio = 1.5;
const std::vector<std::string> kHosts = {"piston-meta.mojang.com", "piston-data.mojang.com",
                                         "libraries.minecraft.net", "resources.download.minecraft.net"};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// File 0 is the client jar, 1-60 the libraries, the rest the asset objects.
std::vector<std::uint64_t> file_sizes() {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint64_t> library(16 * 1024, 2 * 1024 * 1024);
    std::uniform_real_distribution<double> exponent(std::log(1024.0), std::log(2.0 * 1024 * 1024));
    std::vector<std::uint64_t> sizes{20ull << 20};
    for (int i = 0; i < kLibraries; ++i)
        sizes.push_back(library(random));
    for (int i = 0; i < kObjects; ++i)
        sizes.push_back(static_cast<std::uint64_t>(std::exp(exponent(random))));
    return sizes;
}

}  // namespace

int main() {
    const auto sizes = file_sizes();
    std::vector<std::string> digests;
    std::uint64_t total_bytes = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        digests.push_back(pellix::bench::digest_of(i, sizes[i]));
        total_bytes += sizes[i];
    }

    // The publisher's documents, and the URL of every file.
    std::vector<std::string> urls;
    std::unordered_map<std::string, long> routes;
    json index = {{"objects", json::object()}};
    for (std::size_t i = 1 + kLibraries; i < sizes.size(); ++i)
        index["objects"][fmt::format("minecraft/bench/object-{}.bin", i)] = {{"hash", digests[i]},
                                                                             {"size", sizes[i]}};
    json libraries = json::array();
    for (int i = 1; i <= kLibraries; ++i) {
        const std::string path = fmt::format("bench/lib{0}/1.0/lib{0}-1.0.jar", i);
        libraries.push_back({{"name", fmt::format("bench:lib{}:1.0", i)},
                             {"downloads",
                              {{"artifact",
                                {{"path", path},
                                 {"sha1", digests[i]},
                                 {"size", sizes[i]},
                                 {"url", fmt::format("https://libraries.minecraft.net/f/{}", i)}}}}}});
    }
    std::map<std::string, std::string> documents;
    documents["/i/bench.json"] = index.dump();
    const json version = {
        {"id", "bench"},
        {"mainClass", "net.minecraft.client.main.Main"},
        {"assetIndex",
         {{"id", "bench"},
          {"sha1", pellix::bench::sha1_text(documents["/i/bench.json"])},
          {"size", documents["/i/bench.json"].size()},
          {"url", "https://piston-meta.mojang.com/i/bench.json"}}},
        {"assets", "bench"},
        {"downloads",
         {{"client",
           {{"sha1", digests[0]}, {"size", sizes[0]}, {"url", "https://piston-data.mojang.com/f/0"}}}}},
        {"javaVersion", {{"majorVersion", 17}}},
        {"libraries", libraries}};
    documents["/v/bench.json"] = version.dump();
    documents["/mc/game/version_manifest_v2.json"] =
        json{{"versions",
              {{{"id", "bench"},
                {"url", "https://piston-meta.mojang.com/v/bench.json"},
                {"sha1", pellix::bench::sha1_text(documents["/v/bench.json"])}}}}}
            .dump();
    urls.push_back("https://piston-meta.mojang.com/mc/game/version_manifest_v2.json");
    urls.push_back("https://piston-meta.mojang.com/v/bench.json");
    urls.push_back("https://piston-meta.mojang.com/i/bench.json");
    urls.push_back("https://piston-data.mojang.com/f/0");
    routes["/f/0"] = 0;
    for (int i = 1; i <= kLibraries; ++i) {
        urls.push_back(fmt::format("https://libraries.minecraft.net/f/{}", i));
        routes[fmt::format("/f/{}", i)] = i;
    }
    for (std::size_t i = 1 + kLibraries; i < sizes.size(); ++i) {
        const std::string path = fmt::format("/{}/{}", digests[i].substr(0, 2), digests[i]);
        if (routes.emplace(path, static_cast<long>(i)).second)
            urls.push_back("https://resources.download.minecraft.net" + path);
    }

    // Made before the fork so that both processes know the same authority.
    const auto& authority = pellix::testing::TestCertificateAuthority::shared();
    pellix::bench::MirrorRoutes mirror_routes{
        .fixed = [&documents](const std::string& path) -> const std::string* {
            const auto found = documents.find(path);
            return found == documents.end() ? nullptr : &found->second;
        },
        .route = [&routes](const std::string& path) -> long {
            const auto found = routes.find(path);
            return found == routes.end() ? -1 : found->second;
        },
        .sizes = &sizes};
    auto mirror = pellix::bench::start_mirror(kHosts, mirror_routes);
    if (mirror.pid < 0) return 2;

    const fs::path work = pellix::bench::make_work_folder("prepare", authority.certificate_pem());
    const fs::path curl_out = work / "curl";
    const fs::path curl_config = pellix::bench::write_curl_config(
        work, kHosts, mirror.port, urls,
        [&](std::size_t i) { return curl_out / fmt::format("{:02}/{}.bin", i % 64, i); });

    pellix::core::NullEventSink events;
    const auto backend = pellix::bench::make_mirror_backend(work, kHosts, mirror.port, kConcurrency, &events);
    if (!backend) return 2;
    pellix::core::Runtime runtime;
    pellix::game::PreparationServices services{.downloads = {.runtime = runtime}};
    pellix::core::Instance instance;
    instance.id = "bench";
    instance.name = "Bench";
    instance.minecraft = "bench";
    const auto folder = pellix::core::resolve_instance_dir(*backend, instance.id);
    if (!folder) return 2;
    fs::create_directories(*folder);

    auto prepare = [&](bool repair) {
        auto context = pellix::core::make_untracked_context("bench", pellix::core::CancelFlag(), &events);
        return pellix::game::prepare_version(*backend, instance, context, repair, services);
    };

    double best_curl = 1e9, best_prepare = 1e9;
    std::optional<pellix::game::Prepared> prepared;
    for (int run = 0; run < kRuns; ++run) {
        const auto curl_took = pellix::bench::time_curl(curl_config, curl_out, kConcurrency);
        if (!curl_took) return 2;
        best_curl = std::min(best_curl, *curl_took);
        fs::remove_all(curl_out);

        fs::remove_all(work / "data/cache");
        fs::remove(*folder / "runtime.json");
        ::sync();
        const auto start = Clock::now();
        auto result = prepare(false);
        const double took = seconds_since(start);
        if (!result) {
            fmt::print(stderr, "prepare: {} {}\n", result.error().code, result.error().message);
            return 2;
        }
        prepared = std::move(*result);
        best_prepare = std::min(best_prepare, took);
        fmt::print("run {}: curl {:.3f} s, prepare_version {:.3f} s\n", run + 1, *curl_took, took);
    }

    // Everything in place: the stored receipt is verified and returned.
    std::vector<std::string> sha1sum = {"sha1sum"};
    for (const auto& receipt : prepared->integrity)
        sha1sum.push_back(receipt.path);
    pellix::bench::run_program(sha1sum, true);  // both sides read from a warm page cache
    double best_sha1sum = 1e9, best_reuse = 1e9;
    const std::uint64_t before = mirror.requests();
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        if (pellix::bench::run_program(sha1sum, true) != 0) return 2;
        const double sum_took = seconds_since(start);
        best_sha1sum = std::min(best_sha1sum, sum_took);
        start = Clock::now();
        auto reused = prepare(false);
        const double took = seconds_since(start);
        if (!reused || *reused != *prepared) {
            fmt::print(stderr, "re-prepare failed\n");
            return 2;
        }
        best_reuse = std::min(best_reuse, took);
        fmt::print("reuse run {}: sha1sum {:.3f} s, prepare_version {:.3f} s\n", run + 1, sum_took, took);
    }
    const std::uint64_t reuse_requests = mirror.requests() - before;

    mirror.stop();
    fs::remove_all(work);

    const double prepare_ratio = best_prepare / best_curl;
    const double reuse_ratio = best_reuse / best_sha1sum;
    fmt::print("files {} ({:.1f} MiB), libraries {}, asset objects {}, concurrency {}\n", urls.size(),
               total_bytes / 1048576.0, kLibraries, kObjects, kConcurrency);
    fmt::print("curl --parallel: {:.3f} s\nprepare_version: {:.3f} s\nratio: {:.3f} (target <= {:.2f})\n",
               best_curl, best_prepare, prepare_ratio, kMaximumPrepareRatio);
    fmt::print("sha1sum: {:.3f} s\nre-prepare: {:.3f} s, {} requests\nratio: {:.3f} (target <= {:.2f})\n",
               best_sha1sum, best_reuse, reuse_requests, reuse_ratio, kMaximumReuseRatio);
    return prepare_ratio <= kMaximumPrepareRatio && reuse_ratio <= kMaximumReuseRatio && reuse_requests == 0
               ? 0
               : 1;
}

// Times prepare_version of a game version with 60 libraries and 3,500 asset objects (1 KiB-2 MiB,
// log-uniform) from a loopback HTTPS mirror (nginx) at concurrency 8, against `curl --parallel
// --parallel-max 8` over the same URL list from the same server; then the re-preparation with
// everything in place against `sha1sum` over the same files.
//
//   prepare_bench
//
// The preparation answers once its files are on disk, so curl's time includes one flush of its
// output's file system after it exits. Each side runs twice in turn and the best time counts. Exits with 1
// when the preparation takes more than 1.2 times curl's time, when the re-preparation takes more than 1.5
// times sha1sum's or makes a request, and with 2 on a setup failure.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_mirror.h"
#include "core/backend.h"
#include "core/events.h"
#include "core/instance.h"
#include "core/instance_registry.h"
#include "core/operation_context.h"
#include "core/runtime.h"
#include "game/prepare.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kLibraries = 60;
constexpr int kObjects = 3500;
constexpr int kConcurrency = 8;
constexpr int kRuns = 2;
constexpr double kMaximumPrepareRatio = 1.2;
constexpr double kMaximumReuseRatio = 1.5;

}  // namespace

int main() {
    const auto game = pellix::bench::make_game({.id = "bench",
                                                .asset_index = "bench",
                                                .seed = 7,
                                                .client_bytes = 20ull << 20,
                                                .libraries = kLibraries,
                                                .objects = kObjects,
                                                .smallest_object = 1024.0,
                                                .largest_object = 2.0 * 1024 * 1024});
    auto served = pellix::bench::serve_game(game, "prepare", kConcurrency);
    if (!served) return 2;
    auto& [mirror, work, curl_out, curl_config] = *served;

    pellix::core::NullEventSink events;
    const auto backend = pellix::bench::make_mirror_backend(work, pellix::bench::kGameHosts, mirror.port(),
                                                            kConcurrency, &events);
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
        best_curl = std::min(best_curl, curl_took->seconds());
        fs::remove_all(curl_out);

        fs::remove_all(work / "data/cache");
        fs::remove(*folder / "runtime.json");
        ::sync();
        const auto start = Clock::now();
        auto result = prepare(false);
        const double took = pellix::bench::seconds_since(start);
        if (!result) {
            fmt::print(stderr, "prepare: {} {}\n", result.error().code, result.error().message);
            return 2;
        }
        prepared = std::move(*result);
        best_prepare = std::min(best_prepare, took);
        fmt::print("run {}: curl {:.3f} s ({:.3f} s + flush {:.3f} s), prepare_version {:.3f} s\n", run + 1,
                   curl_took->seconds(), curl_took->transfer, curl_took->flush, took);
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
        const double sum_took = pellix::bench::seconds_since(start);
        best_sha1sum = std::min(best_sha1sum, sum_took);
        start = Clock::now();
        auto reused = prepare(false);
        const double took = pellix::bench::seconds_since(start);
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
    fmt::print("files {} ({:.1f} MiB), libraries {}, asset objects {}, concurrency {}\n", game.urls.size(),
               game.total_bytes / 1048576.0, kLibraries, kObjects, kConcurrency);
    fmt::print(
        "curl --parallel with its flush: {:.3f} s\nprepare_version: {:.3f} s\nratio: {:.3f} (target <= "
        "{:.2f})\n",
        best_curl, best_prepare, prepare_ratio, kMaximumPrepareRatio);
    fmt::print("sha1sum: {:.3f} s\nre-prepare: {:.3f} s, {} requests\nratio: {:.3f} (target <= {:.2f})\n",
               best_sha1sum, best_reuse, reuse_requests, reuse_ratio, kMaximumReuseRatio);
    return prepare_ratio <= kMaximumPrepareRatio && reuse_ratio <= kMaximumReuseRatio && reuse_requests == 0
               ? 0
               : 1;
}

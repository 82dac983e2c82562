// Times the two instance commands a user meets, through the command layer, against a loopback
// HTTPS mirror (nginx) of a game version shaped like 1.20.1 (client jar, 70 libraries, 3,708 asset
// objects: 3,783 files, about 730 MB):
//   - create_instance of a fresh instance into an empty data folder, against `curl --parallel
//     --parallel-max 8` over the same URL list from the same server, both run in turn in this
//     process run, with the peak resident memory of each creation;
//   - prepare_instance {repair: false} of that prepared instance, against one `openssl dgst
//     -sha256` pass over the receipt's files, counting the mirror's requests.
//
//   instance_bench [rounds]
//
// Before the rounds the run prints what the server alone delivers (curl into /dev/null) and what the
// disk alone takes to write the same bytes and flush them, the floor for an install that answers
// only once it is on disk. Each side runs `rounds` times (5 by default) in turn, each after a sync,
// and the medians count.
// The limit holds creation to curl's transfer alone, until curl exits: that is the floor a user
// could wait for. create_instance answers only once the instance is on disk, so its ratio to curl
// with one flush of curl's output file system after it exits is printed as a second figure, not
// checked. The work folder is made under TMPDIR, which chooses the file system measured. Java 17
// must be installed where detection looks (JAVA_HOME, PATH, /usr/lib/jvm, ...). Exits with 1 when
// creation takes more than 1.1 times curl's transfer or its peak resident memory passes 64 MiB,
// when re-preparation takes more than 1.2 times openssl's or makes a request, and with 2 on a
// setup failure.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "bench_mirror.h"
#include "bench_stats.h"
#include "commands/command_services.h"
#include "commands/instance_commands.h"
#include "commands/program_steps.h"
#include "core/backend.h"
#include "core/events.h"
#include "core/runtime.h"
#include "core/uuid.h"
#include "game/prepared.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace commands = pellix::commands;

constexpr int kLibraries = 70;
constexpr int kObjects = 3708;
constexpr int kConcurrency = 8;
constexpr double kMaximumCreateRatio = 1.1;
constexpr double kMaximumCreatePeakMiB = 64;
constexpr double kMaximumReuseRatio = 1.2;

using pellix::bench::median;
using pellix::bench::peak_resident_mib;
using pellix::bench::reset_peak_resident;

// Remembers when each progress stage of the running command was first reported, to show where
// the time of a creation goes.
class StageTimes final : public pellix::core::EventSink {
  public:
    void emit(std::string_view name, std::string payload) override {
        if (name != "backend-progress") return;
        constexpr std::string_view key = "\"stage\":\"";
        const auto at = payload.find(key);
        if (at == std::string::npos) return;
        const auto end = payload.find('"', at + key.size());
        std::string stage = payload.substr(at + key.size(), end - at - key.size());
        std::lock_guard lock(mutex_);
        if (stage != last_) {
            marks_.emplace_back(std::move(stage), Clock::now());
            last_ = marks_.back().first;
        }
    }
    void reset() {
        std::lock_guard lock(mutex_);
        marks_.clear();
        last_.clear();
    }
    // "stage seconds" for every stretch between stage changes, the last ending at `end`.
    std::string summary(Clock::time_point start, Clock::time_point end) {
        std::lock_guard lock(mutex_);
        std::string text;
        Clock::time_point from = start;
        std::string stage = "start";
        for (const auto& [next, at] : marks_) {
            text += fmt::format(" {} {:.3f}", stage, std::chrono::duration<double>(at - from).count());
            stage = next;
            from = at;
        }
        // The last stage's stretch runs on to the answer, through the commit of the instance.
        text += fmt::format(" {} and the commit {:.3f}", stage,
                            std::chrono::duration<double>(end - from).count());
        return text;
    }

  private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, Clock::time_point>> marks_;
    std::string last_;
};

// One program run's backend and command services over one data folder.
struct Launcher {
    std::shared_ptr<pellix::core::Backend> backend;
    commands::CommandOptions options;
    pellix::core::Runtime runtime;

    commands::CommandServices services() { return {backend, runtime, options}; }
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Asset objects of 256 B to 1.4 MiB, as the game's sounds, textures and language files spread.
    const auto game = pellix::bench::make_game({.id = "1.20.1",
                                                .asset_index = "5",
                                                .seed = 11,
                                                .client_bytes = 22ull << 20,
                                                .libraries = kLibraries,
                                                .objects = kObjects,
                                                .smallest_object = 256.0,
                                                .largest_object = 1.4 * 1024 * 1024,
                                                .release = true,
                                                .logging = true,
                                                .java_component = "java-runtime-gamma"});
    auto served = pellix::bench::serve_game(game, "instance", kConcurrency);
    if (!served) return 2;
    auto& [mirror, work, curl_out, curl_config] = *served;

    StageTimes stages;
    std::vector<double> create_peaks;
    // A fresh data folder for each creation, as on a first start; the last one stays for the
    // re-preparation.
    std::unique_ptr<Launcher> launcher;
    std::string instance_id;
    auto create = [&](int round) -> std::optional<double> {
        launcher.reset();
        fs::remove_all(work / "data");
        auto made = std::make_unique<Launcher>();
        made->backend = pellix::bench::make_mirror_backend(work, pellix::bench::kGameHosts, mirror.port(),
                                                           kConcurrency, &stages);
        if (!made->backend) return std::nullopt;
        made->options.prepare_version = commands::make_prepare_version_step(made->runtime, made->options);
        launcher = std::move(made);
        instance_id = pellix::core::new_uuid_v4();
        commands::CreateInstanceRequest request{.name = "Bench",
                                                .minecraft = "1.20.1",
                                                .loader = "vanilla",
                                                .loader_version = std::nullopt,
                                                .request_id = instance_id,
                                                .task_id = std::nullopt};
        ::sync();
        stages.reset();
        auto services = launcher->services();
        reset_peak_resident();
        const auto start = Clock::now();
        auto created = commands::create_instance(services, request);
        const auto end = Clock::now();
        create_peaks.push_back(peak_resident_mib());
        if (!created) {
            fmt::print(stderr, "create_instance: {} {}\n", created.error().code, created.error().message);
            return std::nullopt;
        }
        fmt::print("  round {} create stages:{}\n", round, stages.summary(start, end));
        return std::chrono::duration<double>(end - start).count();
    };

    std::vector<double> curl_times, curl_transfer_times, create_times;
    for (int round = 1; round <= rounds; ++round) {
        const auto curl_took = pellix::bench::time_curl(curl_config, curl_out, kConcurrency);
        if (!curl_took) return 2;
        fs::remove_all(curl_out);
        const auto create_took = create(round);
        if (!create_took) return 2;
        curl_times.push_back(curl_took->seconds());
        curl_transfer_times.push_back(curl_took->transfer);
        create_times.push_back(*create_took);
        fmt::print(
            "round {}: curl {:.3f} s ({:.3f} s + flush {:.3f} s), create_instance {:.3f} s, peak RSS {:.1f} "
            "MiB\n",
            round, curl_took->seconds(), curl_took->transfer, curl_took->flush, *create_took,
            create_peaks.back());
    }

    // Everything in place: the stored receipt is verified and the instance committed again.
    const fs::path folder = work / "data" / "instances" / instance_id;
    auto receipt = pellix::game::deserialize_prepared(pellix::testing::read_file(folder / "runtime.json"));
    if (!receipt) return 2;
    std::vector<std::string> openssl = {"openssl", "dgst", "-sha256"};
    for (const auto& file : receipt->integrity)
        openssl.push_back(file.path);
    pellix::bench::run_program(openssl, true);  // both sides read from a warm page cache
    std::vector<double> openssl_times, reuse_times;
    const std::uint64_t before = mirror.requests();
    for (int round = 1; round <= rounds; ++round) {
        // Each side starts without earlier writes pending, which the commit's flush would wait for.
        ::sync();
        auto start = Clock::now();
        if (pellix::bench::run_program(openssl, true) != 0) return 2;
        const double sum_took = pellix::bench::seconds_since(start);
        auto services = launcher->services();
        stages.reset();
        ::sync();
        start = Clock::now();
        auto prepared = commands::prepare_instance(
            services, {.id = std::string(instance_id), .repair = false, .task_id = std::nullopt});
        const auto end = Clock::now();
        if (!prepared) {
            fmt::print(stderr, "prepare_instance: {} {}\n", prepared.error().code, prepared.error().message);
            return 2;
        }
        const double took = std::chrono::duration<double>(end - start).count();
        openssl_times.push_back(sum_took);
        reuse_times.push_back(took);
        fmt::print("  round {} prepare stages:{}\n", round, stages.summary(start, end));
        fmt::print("reuse round {}: openssl {:.3f} s, prepare_instance {:.3f} s\n", round, sum_took, took);
    }
    const std::uint64_t reuse_requests = mirror.requests() - before;

    launcher.reset();
    mirror.stop();
    fs::remove_all(work);

    const double create_ratio = median(create_times) / median(curl_transfer_times);
    const double durable_ratio = median(create_times) / median(curl_times);
    const double reuse_ratio = median(reuse_times) / median(openssl_times);
    fmt::print("files {} ({:.1f} MB), libraries {}, asset objects {}, concurrency {}, medians of {}\n",
               game.urls.size(), game.total_bytes / 1e6, kLibraries, kObjects, kConcurrency, rounds);
    const double create_peak = *std::ranges::max_element(create_peaks);
    fmt::print(
        "curl --parallel, the transfer alone: {:.3f} s (with its flush {:.3f} s)\ncreate_instance: {:.3f} s\n"
        "ratio to the transfer: {:.3f} (target <= {:.2f}); to curl with its flush: {:.3f} (not checked)\n"
        "peak resident memory during create_instance: {:.1f} MiB (limit {:.0f})\n",
        median(curl_transfer_times), median(curl_times), median(create_times), create_ratio,
        kMaximumCreateRatio, durable_ratio, create_peak, kMaximumCreatePeakMiB);
    fmt::print(
        "openssl dgst -sha256: {:.3f} s\nprepare_instance: {:.3f} s, {} requests\nratio: {:.3f} (target <= "
        "{:.2f})\n",
        median(openssl_times), median(reuse_times), reuse_requests, reuse_ratio, kMaximumReuseRatio);
    return create_ratio <= kMaximumCreateRatio && create_peak <= kMaximumCreatePeakMiB &&
                   reuse_ratio <= kMaximumReuseRatio && reuse_requests == 0
               ? 0
               : 1;
}

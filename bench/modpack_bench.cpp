// Times the Modrinth pack installer on a 200-mod pack shaped like a real one (mods log-uniform
// between 30 KiB and 6 MiB, about 220 MB, a resource and a shader pack, configs in the overrides)
// served by a loopback HTTPS mirror (nginx) of the Modrinth API and CDN, against `curl --parallel
// --parallel-max 8` over the same files (the archive and every pack file) from the same server, both
// run in turn in this process run. It also reports the process's peak resident memory after the
// installs.
//
//   modpack_bench [rounds]
//
// Each side runs `rounds` times (5 by default) in turn, each after a sync, and the medians count.
// The install answers once the pack is on disk, so curl's time includes one flush of its output's
// file system after it exits. The work folder is made under TMPDIR. Exits with 1 when an install takes more
// than 1.2 times curl's time or the peak memory passes 200 MiB, and with 2 on a setup failure.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "bench_mirror.h"
#include "bench_stats.h"
#include "core/runtime.h"
#include "modpacks/modrinth_installer.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kMods = 200;
constexpr int kConcurrency = 8;
constexpr double kMaximumRatio = 1.2;
constexpr double kMaximumPeakMiB = 200;
const std::vector<std::string> kHosts = {"api.modrinth.com", "cdn.modrinth.com"};

using pellix::bench::median;

double peak_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The pack's files by request path, its archive and version document, and curl's URL list.
struct PackSite {
    std::vector<std::uint64_t> sizes;
    std::unordered_map<std::string, long> routes;
    std::map<std::string, std::string> documents;
    std::vector<std::string> urls;
    std::uint64_t total_bytes = 0;
};

PackSite make_site() {
    PackSite site;
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> exponent(std::log(30.0 * 1024), std::log(6.0 * 1024 * 1024));
    json files = json::array();
    for (int i = 0; i < kMods + 2; ++i) {
        const auto size = static_cast<std::uint64_t>(std::exp(exponent(random)));
        site.sizes.push_back(size);
        site.total_bytes += size;
        const std::string path = i < kMods    ? fmt::format("mods/mod-{:03}.jar", i)
                                 : i == kMods ? "resourcepacks/Faithful.zip"
                                              : "shaderpacks/Complementary.zip";
        const std::string request = fmt::format("/data/bench/files/{}", i);
        site.routes[request] = i;
        const std::string url = "https://cdn.modrinth.com" + request;
        site.urls.push_back(url);
        files.push_back(
            {{"path", path},
             {"hashes",
              {{"sha512", pellix::bench::digest_of(static_cast<std::uint64_t>(i), size, EVP_sha512())},
               {"sha1", pellix::bench::digest_of(static_cast<std::uint64_t>(i), size)}}},
             {"downloads", {url}},
             {"fileSize", size}});
    }
    const json index = {
        {"formatVersion", 1},   {"game", "minecraft"},
        {"versionId", "1.0.0"}, {"name", "Bench Pack"},
        {"files", files},       {"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.0"}}}};
    std::vector<pellix::testing::ZipEntry> entries{{"modrinth.index.json", index.dump(2), true}};
    for (int i = 0; i < 150; ++i)
        entries.push_back({fmt::format("overrides/config/mod-{:03}.toml", i),
                           fmt::format("enabled = true\nlevel = {}\n", i), true});
    entries.push_back({"overrides/options.txt", "renderDistance:8\n", true});
    const std::string archive = pellix::testing::make_zip(entries);
    site.documents["/data/bench/versions/v1/pack.mrpack"] = archive;
    site.urls.push_back("https://cdn.modrinth.com/data/bench/versions/v1/pack.mrpack");
    site.documents["/v2/version/BenchV01"] = json{
        {"project_id", "BenchPk1"},
        {"files",
         {{{"url", "https://cdn.modrinth.com/data/bench/versions/v1/pack.mrpack"},
           {"filename", "pack.mrpack"},
           {"primary", true},
           {"hashes", {{"sha1", pellix::bench::sha1_text(archive)}}},
           {"size", archive.size()}}}}}.dump();
    return site;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const PackSite site = make_site();
    const auto& authority = pellix::testing::TestCertificateAuthority::shared();
    const fs::path work = pellix::bench::make_work_folder("modpack", authority.certificate_pem());
    std::uint64_t served_bytes = site.total_bytes;
    for (const auto& [path, body] : site.documents) {
        pellix::bench::write_site_file(work / "site", path, body);
        served_bytes += path.ends_with(".mrpack") ? body.size() : 0;
    }
    for (const auto& [path, index] : site.routes)
        pellix::bench::write_generated_site_file(work / "site", path, static_cast<std::uint64_t>(index),
                                                 site.sizes[static_cast<std::size_t>(index)]);
    auto mirror = pellix::bench::StaticMirror::start(work, kHosts);
    if (!mirror) return 2;
    if (!pellix::bench::report_server_alone(work, kHosts, mirror->port(), site.urls, served_bytes,
                                            kConcurrency))
        return 2;
    const fs::path curl_out = work / "curl";
    const fs::path curl_config =
        pellix::bench::write_curl_config(work, kHosts, mirror->port(), site.urls,
                                         [&](std::size_t i) { return curl_out / fmt::format("{}.bin", i); });
    auto backend = pellix::bench::make_mirror_backend(work, kHosts, mirror->port(), kConcurrency);
    if (!backend) return 2;
    pellix::core::Runtime runtime;
    const pellix::modpacks::InstallerServices services{.backend = *backend,
                                                       .downloads = {.runtime = runtime},
                                                       .modrinth_api = "https://api.modrinth.com/v2/",
                                                       .log = [](std::string_view) {}};

    fmt::print("pack: {} files, {:.1f} MB\n", site.urls.size(), static_cast<double>(site.total_bytes) / 1e6);
    std::vector<double> installs;
    std::vector<double> curls;
    for (int round = 0; round < rounds; ++round) {
        const fs::path root = work / "instances";
        fs::remove_all(root);
        ::sync();
        pellix::modpacks::InstallProgress progress;
        std::string stage;
        pellix::modpacks::InstallTracking tracking{
            .context = nullptr, .progress = progress, .current_stage = stage, .reporter = {}};
        const auto start = std::chrono::steady_clock::now();
        auto installed = pellix::modpacks::install_modrinth_version(
            services, {.project_id = "BenchPk1", .version_id = "BenchV01", .name = "Bench", .root = root},
            tracking);
        const double took = pellix::bench::seconds_since(start);
        if (!installed) {
            fmt::print(stderr, "install failed: {}\n",
                       pellix::modpacks::serialize_install_error(installed.error()));
            mirror->stop();
            return 2;
        }
        installs.push_back(took);
        const auto curl_took = pellix::bench::time_curl(curl_config, curl_out, kConcurrency);
        if (!curl_took) {
            mirror->stop();
            return 2;
        }
        curls.push_back(curl_took->seconds());
        fmt::print("round {}: install {:.3f} s, curl {:.3f} s ({:.3f} s + flush {:.3f} s)\n", round + 1, took,
                   curl_took->seconds(), curl_took->transfer, curl_took->flush);
    }
    mirror->stop();
    fs::remove_all(work);

    const double install = median(installs);
    const double curl = median(curls);
    const double ratio = install / curl;
    const double peak = peak_mib();
    fmt::print(
        "median: install {:.3f} s, curl --parallel-max {} with its flush {:.3f} s, ratio {:.2f} (limit "
        "{:.2f})\n",
        install, kConcurrency, curl, ratio, kMaximumRatio);
    fmt::print("peak resident memory: {:.1f} MiB (limit {:.0f})\n", peak, kMaximumPeakMiB);
    return ratio <= kMaximumRatio && peak <= kMaximumPeakMiB ? 0 : 1;
}

// Times the content inventory of an instance holding 400 mod jars of 0.05 to 5 MB (sizes spread
// evenly on a log scale, about 430 MB in all; each jar a fabric.mod.json, deflated class-like
// entries and stored texture-like entries of random bytes, every 25th with a nested jar):
//   - the first scan_content_inventory, with no content.json and no inventory cache, against
//     `bsdtar -tf` listing the same jars, one process per jar, one after another;
//   - a second scan with nothing changed, against the first.
//
//   content_bench [rounds]
//
// Each side runs `rounds` times (5 by default) in turn over the same files, which stay in the page
// cache after the first round for both, and the medians count. The work folder is made under
// TMPDIR, which chooses the file system measured. Exits with 1 when the first scan takes more than
// 1.5 times bsdtar's time or the second more than 0.3 times the first, and with 2 on a setup
// failure.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench_mirror.h"
#include "bench_stats.h"
#include "content/inventory.h"
#include "core/backend.h"
#include "core/instance.h"
#include "core/instance_registry.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using pellix::testing::ZipEntry;

constexpr int kJars = 400;
constexpr double kSmallest = 0.05e6;
constexpr double kLargest = 5e6;
constexpr double kMaximumFirstRatio = 1.5;
constexpr double kMaximumSecondRatio = 0.3;

using pellix::bench::median;

// Text that deflates about as well as compiled classes do.
std::string class_like(std::mt19937_64& random, std::size_t size) {
    static constexpr std::string_view kWords[] = {
        "java/lang/Object", "net/minecraft/class_1234",  "Lcom/example/mod/Config;", "<init>",        "()V",
        "getValue",         "RuntimeVisibleAnnotations", "LineNumberTable",          "StackMapTable", "Code"};
    std::string out;
    out.reserve(size + 32);
    while (out.size() < size) {
        out += kWords[random() % std::size(kWords)];
        out += static_cast<char>(random() % 32);
        out += static_cast<char>('0' + random() % 10);
    }
    out.resize(size);
    return out;
}

std::string random_bytes(std::mt19937_64& random, std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(out.data() + i, &word, 8);
    }
    return out;
}

std::string jar_bytes(int number) {
    std::mt19937_64 random(0x5eed0000u + static_cast<unsigned>(number));
    const double spread = std::uniform_real_distribution<double>(0, 1)(random);
    const auto target = static_cast<std::size_t>(kSmallest * std::pow(kLargest / kSmallest, spread));
    std::vector<ZipEntry> entries;
    entries.push_back(
        {"fabric.mod.json",
         fmt::format(R"({{"schemaVersion": 1, "id": "mod{0}", "name": "Mod {0}", "version": "1.{0}.0",
"depends": {{"fabricloader": ">=0.15", "minecraft": "~1.20.1", "fabric-api": "*"}}}})",
                     number)});
    if (number % 25 == 0)
        entries.push_back({fmt::format("META-INF/jars/lib{}.jar", number),
                           pellix::testing::make_zip({{"fabric.mod.json", R"({"id": "lib", "version": "1"})"},
                                                      {"lib/A.class", class_like(random, 20'000), true}})});
    std::size_t estimate = 0;
    for (int i = 0; estimate < target; ++i) {
        if (random() % 5 < 3) {
            const std::size_t size = 2'000 + random() % 40'000;
            entries.push_back(
                {fmt::format("com/example/mod{}/C{}.class", number, i), class_like(random, size), true});
            estimate += size / 4;
        } else {
            const std::size_t size = 5'000 + random() % 200'000;
            entries.push_back(
                {fmt::format("assets/mod{}/textures/t{}.png", number, i), random_bytes(random, size)});
            estimate += size;
        }
    }
    return pellix::testing::make_zip(entries);
}

// Writes the jars on a few threads; their total size in bytes.
std::uint64_t make_jars(const fs::path& mods) {
    fs::create_directories(mods);
    std::atomic<int> next{0};
    std::atomic<std::uint64_t> total{0};
    const auto work = [&] {
        for (int i = next++; i < kJars; i = next++) {
            const std::string bytes = jar_bytes(i);
            std::ofstream(mods / fmt::format("mod-{:03}.jar", i), std::ios::binary) << bytes;
            total += bytes.size();
        }
    };
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(work);
    threads.clear();
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const pellix::testing::TempDir work;
    pellix::core::BackendOptions options;
    options.data_dir = work / "data";
    auto backend = pellix::core::Backend::create(std::move(options));
    if (!backend) {
        fmt::print(stderr, "backend: {}\n", backend.error().message);
        return 2;
    }
    pellix::core::Instance record = pellix::core::instance_defaults();
    record.id = "bench";
    record.name = "Bench";
    record.loader = "fabric";
    record.loader_version = "0.15.11";
    record.minecraft = "1.20.1";
    const fs::path folder = work / "data/instances/bench";
    fs::create_directories(folder);
    if (auto saved = pellix::core::save_instance(**backend, record); !saved) {
        fmt::print(stderr, "instance: {}\n", saved.error().message);
        return 2;
    }
    const std::uint64_t bytes = make_jars(folder / "mods");
    std::vector<std::string> jars;
    for (const auto& entry : fs::directory_iterator(folder / "mods"))
        jars.push_back(entry.path().string());
    std::ranges::sort(jars);
    ::sync();
    fmt::print("{} jars, {:.1f} MB; {} rounds\n", jars.size(), static_cast<double>(bytes) / 1e6, rounds);

    std::vector<double> first, second, bsdtar;
    for (int round = 0; round < rounds; ++round) {
        fs::remove(folder / "content.json");
        fs::remove(folder / ".pellix-content/inventory.json");
        auto start = Clock::now();
        const auto scanned = pellix::content::scan_content_inventory(**backend, "bench");
        first.push_back(pellix::bench::seconds_since(start));
        if (!scanned || scanned->items.size() != jars.size()) {
            fmt::print(stderr, "first scan: {}\n", scanned ? "wrong item count" : scanned.error().message);
            return 2;
        }
        start = Clock::now();
        const auto again = pellix::content::scan_content_inventory(**backend, "bench");
        second.push_back(pellix::bench::seconds_since(start));
        if (!again || *again != *scanned) {
            fmt::print(stderr, "second scan: {}\n", again ? "a different state" : again.error().message);
            return 2;
        }
        start = Clock::now();
        for (const std::string& jar : jars) {
            if (pellix::bench::run_program({"bsdtar", "-tf", jar}, true) != 0) {
                fmt::print(stderr, "bsdtar -tf {} failed\n", jar);
                return 2;
            }
        }
        bsdtar.push_back(pellix::bench::seconds_since(start));
        fmt::print("round {}: first scan {:.3f} s, second scan {:.3f} s, bsdtar -tf {:.3f} s\n", round + 1,
                   first.back(), second.back(), bsdtar.back());
    }
    const double first_ratio = median(first) / median(bsdtar);
    const double second_ratio = median(second) / median(first);
    fmt::print(
        "median: first scan {:.3f} s, second scan {:.3f} s, bsdtar -tf (one process per jar) {:.3f} s\n",
        median(first), median(second), median(bsdtar));
    fmt::print("first scan / bsdtar: {:.2f} (at most {:.2f})\n", first_ratio, kMaximumFirstRatio);
    fmt::print("second scan / first scan: {:.3f} (at most {:.2f})\n", second_ratio, kMaximumSecondRatio);
    return first_ratio <= kMaximumFirstRatio && second_ratio <= kMaximumSecondRatio ? 0 : 1;
}

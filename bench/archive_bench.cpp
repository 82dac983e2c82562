// Times expand_archive against `bsdtar -xf` on one ZIP archive.
//
//   archive_bench [ZIP]
//
// Without ZIP an archive of 5,000 deflated entries (300 MiB expanded, in nested folders, text-like
// content that compresses about 3:1) is made in a fresh temporary folder and removed afterwards.
// Each run expands into a fresh folder; each measurement is the best of a few runs. Prints both
// times and their ratio; exits with 1 when ours takes more than 1.2 times as long, with 2 on a
// setup failure, and with 0 (after saying so) when bsdtar is not installed.
#include <archive.h>
#include <archive_entry.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/runtime.h"
#include "net/archive.h"

// Times two ways of expanding the same ZIP by passing each as a callable to one timing helper, so
// both get the same folder handling and the same number of runs. The main function first looks for
// the reference tool, then makes a work folder and picks or generates the archive, and finally
// measures our side before the other. Failures travel back as empty optionals or false, and the
// work folder is removed before the results are judged.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kEntries = 5000;
constexpr std::uint64_t kTotalSize = 300ull << 20;
constexpr int kRuns = 3;
constexpr double kMaximumRatio = 1.2;

// Text-like bytes: words from a small vocabulary, chosen by a fixed pseudo-random sequence.
std::string make_content(std::uint64_t& state, std::size_t size) {
    static const char* const words[] = {"class ",  "void ",   "return ",    "native ",    "static ",
                                        "final ",  "import ", "java.lang.", "minecraft ", "0x7f3a ",
                                        "{ ",      "} ",      "; ",         "\n",         "lwjgl ",
                                        "opengl ", "buffer ", "index ",     "vertex ",    "shader "};
    std::string out;
    // The longest word has 10 characters, so the loop overshoots by at most 9 and the spare 16
    // bytes avoid a reallocation.
    out.reserve(size + 16);
    while (out.size() < size) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        if ((state & 7) == 0) {
            // The remainder is 0 to 57, which gives the characters from 'A' to 'z', including the
            // punctuation between the two letter ranges.
            out.push_back(static_cast<char>('A' + (state >> 8) % 58));  // some noise
        } else {
            out += words[(state >> 16) % std::size(words)];
        }
    }
    out.resize(size);
    return out;
}

bool create_zip(const fs::path& path) {
    struct archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_set_options(writer, "zip:compression=deflate");
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK) return false;
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    // Integer division gives 62,914 bytes per entry, so the real total is 2,800 bytes short of 300
    // MiB.
    const std::size_t size = kTotalSize / kEntries;
    bool ok = true;
    for (int i = 0; i < kEntries && ok; ++i) {
        const std::string name =
            fmt::format("natives/group-{:02}/set-{:02}/entry-{:04}.bin", i / 200, i / 25 % 8, i);
        const std::string content = make_content(state, size);
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
        // A short write counts as a failure too, and ends the loop after the entry is freed.
        ok = archive_write_header(writer, entry) == ARCHIVE_OK &&
             archive_write_data(writer, content.data(), content.size()) ==
                 static_cast<la_ssize_t>(content.size());
        archive_entry_free(entry);
    }
    // Closing writes the ZIP's central directory, so its result matters. It stands first in the
    // condition so that it also runs after a failed entry.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

std::optional<fs::path> find_bsdtar() {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const fs::path candidate = fs::path(dir) / "bsdtar";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

bool run_bsdtar(const fs::path& bsdtar, const fs::path& archive, const fs::path& destination) {
    std::vector<std::string> args = {bsdtar.string(), "-xf", archive.string(), "-C", destination.string()};
    std::vector<char*> argv;
    // These pointers refer to the strings in args, which must stay unchanged until the spawn.
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, bsdtar.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Creating and deleting the folder stay outside the timed span. One failed run discards the whole
// measurement.
template <class Run>
std::optional<double> best_of(const fs::path& work, const char* label, Run run) {
    std::optional<double> best;
    for (int i = 0; i < kRuns; ++i) {
        const fs::path destination = work / fmt::format("{}-{}", label, i);
        fs::create_directories(destination);
        const auto started = Clock::now();
        if (!run(destination)) return std::nullopt;
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (!best || seconds < *best) best = seconds;
        std::error_code ignored;
        fs::remove_all(destination, ignored);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const auto bsdtar = find_bsdtar();
    if (!bsdtar) {
        std::puts("bsdtar is not installed (Debian package libarchive-tools); nothing to compare with.");
        return 0;
    }

    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/pellix-archive-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 2;
    const fs::path work = fs::canonical(pattern);
    fs::path archive = work / "bench.zip";
    if (argc > 1) {
        // A given archive is used where it lies, so removing the work folder leaves it alone.
        archive = fs::canonical(argv[1]);
    } else if (!create_zip(archive)) {
        std::fprintf(stderr, "cannot create the benchmark archive\n");
        return 2;
    }

    pellix::core::CancelFlag cancel;
    pellix::core::Runtime runtime;
    std::string failure;
    const auto ours = best_of(work, "ours", [&](const fs::path& destination) {
        const auto result = pellix::net::expand_archive(archive, destination, cancel, runtime.blocking);
        if (!result) failure = result.error().message;
        return result.has_value();
    });
    const auto theirs = best_of(work, "bsdtar", [&](const fs::path& destination) {
        return run_bsdtar(*bsdtar, archive, destination);
    });

    std::error_code ignored;
    fs::remove_all(work, ignored);
    if (!ours || !theirs) {
        std::fprintf(stderr, "expansion failed: %s\n", ours ? "bsdtar" : failure.c_str());
        return 2;
    }

    // The unrounded ratio decides the exit status: 1.204 prints as 1.20 but still exits with 1.
    const double ratio = *ours / *theirs;
    if (argc > 1) {
        fmt::print("archive: {} (best of {})\n", archive.string(), kRuns);
    } else {
        fmt::print("archive: {} entries, {} MiB expanded (best of {})\n", kEntries, kTotalSize >> 20, kRuns);
    }
    fmt::print(
        "expand_archive  {:.3f} s\nbsdtar -xf      {:.3f} s\nratio           {:.2f} (target <= {:.1f})\n",
        *ours, *theirs, ratio, kMaximumRatio);
    return ratio <= kMaximumRatio ? 0 : 1;
}

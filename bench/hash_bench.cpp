// Times hash_file against the coreutils sha1sum and sha256sum on one large file.
//
//   hash_bench [FILE]
//
// Without FILE a 1 GiB file of pseudo-random bytes is made in a fresh temporary folder and removed
// afterwards. Every timed run follows a full read of the file, so each one finds the same page
// cache. Each measurement is the best of a few runs. Exits with 1 when a digest differs from the
// tool's or when our throughput is below 0.9 of the tool's, with 2 on a setup failure.
#include <fcntl.h>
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
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/hash.h"
#include "platform/unique_fd.h"

// Each timed run yields a Timed, the seconds taken and the hex digest, so one pass through run
// checks both speed and correctness. For each algorithm, run alternates time_ours, which hashes in
// this process, with time_tool, which spawns the coreutils program and reads its answer through a
// pipe. Failures travel up as false or an empty optional and end the run with exit code 2. main
// only chooses the file, and owns the temporary folder when it has to make one.
extern char** environ;

namespace {

using pellix::platform::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kFileSize = 1ull << 30;
constexpr int kRuns = 3;
constexpr double kMinimumRatio = 0.9;

// Loops because write may accept only part of the data: each pass moves the pointer on by what was
// taken. A signal's EINTR is retried, while a result of 0 counts as failure so that the loop
// cannot spin without progress.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// O_EXCL makes this fail rather than overwrite an existing file.
bool create_test_file(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) return false;
    // The chunk size must be a multiple of 8, since the fill loop writes whole words, and must
    // divide kFileSize, since only full chunks are written: 1 GiB / 4 MiB = 256 chunks.
    std::vector<std::uint8_t> chunk(4 << 20);
    // The seed is fixed, so every run hashes the same bytes. It must not be zero: the xorshift
    // steps below would then yield nothing but zeros.
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    for (std::uint64_t written = 0; written < kFileSize; written += chunk.size()) {
        for (std::size_t i = 0; i < chunk.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            for (std::size_t b = 0; b < 8; ++b)
                chunk[i + b] = static_cast<std::uint8_t>(state >> (8 * b));
        }
        if (!write_all(fd.get(), chunk.data(), chunk.size())) return false;
    }
    // Flushed here so that writing back 1 GiB of dirty pages does not overlap the timed runs.
    return ::fsync(fd.get()) == 0;
}

// Reads the whole file once so that the timed run that follows finds it in the page cache.
bool warm_up(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
    }
}

struct Timed {
    double seconds = 0;
    std::string digest;
};

std::optional<Timed> time_ours(const std::filesystem::path& path, std::string_view algorithm) {
    const auto start = Clock::now();
    // Opening counts towards our time, as the tool's time also includes opening the file.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    auto digest = pellix::core::hash_file(fd.get(), algorithm);
    const auto end = Clock::now();
    if (!digest) {
        fmt::print(stderr, "hash_file failed: {}\n", digest.error().message);
        return std::nullopt;
    }
    return Timed{std::chrono::duration<double>(end - start).count(), std::move(*digest)};
}

// Runs `tool FILE` without a shell and returns the digest it printed.
std::optional<Timed> time_tool(const char* tool, const std::filesystem::path& path) {
    int out[2];
    // Close-on-exec keeps the child from inheriting either original pipe end; the copy that dup2
    // puts on its standard output stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    UniqueFd read_end(out[0]);
    UniqueFd write_end(out[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
    std::string file = path.string();
    // posix_spawnp takes non-const argument pointers, hence the local copies, which must live
    // until the call returns.
    std::string name = tool;
    char* argv[] = {name.data(), file.data(), nullptr};

    // The tool's time spans process start, hashing and exit.
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, tool, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading, or the read loop below would never see
    // end of file.
    write_end.reset();
    if (spawned != 0) {
        fmt::print(stderr, "cannot start {}\n", tool);
        return std::nullopt;
    }
    std::string output;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    // Reaped only after the pipe is drained, so the child cannot block on a full pipe while we
    // wait for it.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fmt::print(stderr, "{} failed\n", tool);
        return std::nullopt;
    }
    // The tool prints the digest, blanks and the file name, so "ab12  /tmp/data.bin" gives "ab12".
    return Timed{std::chrono::duration<double>(end - start).count(), output.substr(0, output.find(' '))};
}

struct Row {
    std::string_view algorithm;
    const char* tool;
};

// Times both algorithms on `file`; the exit code of the program.
int run(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) {
        fmt::print(stderr, "cannot read the size of {}: {}\n", file.string(), error.message());
        return 2;
    }
    const double mib = static_cast<double>(size) / (1 << 20);

    int exit_code = 0;
    for (const Row row : {Row{"sha1", "sha1sum"}, Row{"sha256", "sha256sum"}}) {
        std::optional<Timed> best_ours;
        std::optional<Timed> best_theirs;
        for (int attempt = 0; attempt < kRuns; ++attempt) {
            if (!warm_up(file)) return 2;
            auto ours = time_ours(file, row.algorithm);
            if (!warm_up(file)) return 2;
            auto theirs = time_tool(row.tool, file);
            if (!ours || !theirs) return 2;
            // The fastest attempt is kept whole, so the digests compared below are those of the
            // two best runs.
            if (!best_ours || ours->seconds < best_ours->seconds) best_ours = std::move(ours);
            if (!best_theirs || theirs->seconds < best_theirs->seconds) best_theirs = std::move(theirs);
        }
        const double our_rate = mib / best_ours->seconds;
        const double their_rate = mib / best_theirs->seconds;
        // With 1024 MiB, 2.0 s for ours is 512 MiB/s and 1.6 s for the tool is 640 MiB/s; the
        // ratio of 0.80 is below kMinimumRatio and sets exit code 1.
        const double ratio = our_rate / their_rate;
        const bool same = best_ours->digest == best_theirs->digest;
        fmt::print("{:<7} hash_file {:8.1f} MiB/s   {:<9} {:8.1f} MiB/s   ratio ours/theirs {:.2f}{}\n",
                   row.algorithm, our_rate, row.tool, their_rate, ratio, same ? "" : "   DIGESTS DIFFER");
        // A miss is remembered rather than returned, so the other algorithm is still measured and
        // printed.
        if (!same || ratio < kMinimumRatio) exit_code = 1;
    }
    return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return run(argv[1]);

    std::string pattern = (std::filesystem::temp_directory_path() / "pellix-hash-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable string and is turned
    // into a path only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return 2;
    const std::filesystem::path folder = pattern;
    const auto file = folder / "data.bin";
    fmt::print("creating {} ({} MiB)\n", file.string(), kFileSize >> 20);
    int exit_code = 2;
    if (create_test_file(file))
        exit_code = run(file);
    else
        fmt::print(stderr, "cannot create {}\n", file.string());
    // The error code overload keeps a failed cleanup from throwing or changing the benchmark's
    // exit code.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return exit_code;
}

#include "java/java_probe.h"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>

#include "core/utf8.h"
#include "java/child_environment.h"
#include "java/java_trust.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/stream.h"

namespace pellix::java {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

namespace {

constexpr std::string_view kMissingText = "Java executable does not exist";
constexpr std::string_view kBudgetText = "Java validation output exceeds its diagnostic budget";
constexpr std::string_view kTimedOutText = "Java validation timed out";
constexpr std::string_view kFailedText = "Java validation failed";
constexpr std::string_view kNoVersionText = "Cannot determine Java version";
constexpr std::string_view kInvalidVersionText = "Invalid Java version";

core::BackendError java_error(std::string_view message) {
    return core::BackendError(core::codes::kJava, message);
}

core::BackendError errno_error(int err) {
    return core::io_error_to_backend(platform::IoError::from_errno(err));
}

// One output stream of the child, read up to one byte past the budget.
struct Stream {
    platform::UniqueFd fd;
    std::string bytes;
    bool done = false;
};

enum class ReadOutcome { finished, timed_out };

// Drains both streams together (so that neither pipe fills and stalls the child) until both end,
// the deadline passes, the cancel flag is set, or a stream breaks its budget.
core::Result<ReadOutcome> read_streams(std::array<Stream, 2>& streams, steady_clock::time_point deadline,
                                       const std::optional<core::CancelFlag>& cancel) {
    std::array<char, 16384> buffer{};
    while (!streams[0].done || !streams[1].done) {
        if (cancel) PELLIX_TRY(cancel->check());
        const auto now = steady_clock::now();
        if (now >= deadline) return ReadOutcome::timed_out;
        const auto wait = std::min<steady_clock::duration>(deadline - now, kProbeCancelInterval);

        const std::array<const platform::UniqueFd*, 2> open{streams[0].done ? nullptr : &streams[0].fd,
                                                            streams[1].done ? nullptr : &streams[1].fd};
        const std::vector<bool> ready =
            PELLIX_TRY(platform::wait_readable(open, std::chrono::ceil<std::chrono::milliseconds>(wait)));
        for (std::size_t i = 0; i < 2; ++i) {
            Stream& stream = streams[i];
            if (stream.done || !ready[i]) continue;
            const std::size_t room = kProbeOutputBudget + 1 - stream.bytes.size();
            const std::size_t got = PELLIX_TRY(
                platform::read_stream(stream.fd, std::span(buffer.data(), std::min(buffer.size(), room))));
            if (got == 0) {
                stream.done = true;
                continue;
            }
            stream.bytes.append(buffer.data(), got);
            if (stream.bytes.size() > kProbeOutputBudget) return std::unexpected(java_error(kBudgetText));
        }
    }
    return ReadOutcome::finished;
}

// The child's exit code after a successful read, or the failure that ends the probe.
core::Result<platform::ExitStatus> run_probe_child(platform::ChildProcess& child,
                                                   std::array<Stream, 2>& streams,
                                                   const ProbeOptions& options) {
    const auto deadline = steady_clock::now() + options.time_limit;
    const ReadOutcome outcome = PELLIX_TRY(read_streams(streams, deadline, options.cancel));
    if (outcome == ReadOutcome::timed_out) return std::unexpected(java_error(kTimedOutText));
    // The streams are closed; wait for the exit within what is left of the limit, still cancellable.
    for (;;) {
        if (options.cancel) PELLIX_TRY(options.cancel->check());
        const auto now = steady_clock::now();
        if (now >= deadline) return std::unexpected(java_error(kTimedOutText));
        auto status = child.wait_until(std::min(deadline, now + kProbeCancelInterval));
        if (!status) return std::unexpected(core::io_error_to_backend(status.error()));
        if (*status) return **status;
    }
}

// The version text: java.version, else the first double-quoted stretch of the listing.
std::optional<std::string> version_of(std::string_view listing) {
    if (auto property = read_java_property(listing, "java.version")) return property;
    const auto open = listing.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = listing.find('"', open + 1);
    return std::string(listing.substr(
        open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
}

}  // namespace

core::Result<JavaInstallation> probe_java(const fs::path& path, bool managed, const ProbeOptions& options) {
    const ValidatedJava java = PELLIX_TRY(open_validated_java(path));
    return probe_java_file(java.path, java.file, managed, options);
}

core::Result<JavaInstallation> probe_java_file(const fs::path& canonical, const platform::UniqueFd& file,
                                               bool managed, const ProbeOptions& options) {
    const auto info = platform::stat_file(file);
    if (!info || info->kind != platform::EntryKind::regular) return std::unexpected(java_error(kMissingText));

    platform::SpawnOptions spawn;
    spawn.program = canonical;
    spawn.program_fd = file.get();
    spawn.arguments = {"-XshowSettings:properties", "-version"};
    spawn.environment = java_child_environment();
    auto child = PELLIX_TRY(platform::ChildProcess::spawn(spawn));

    std::array<Stream, 2> streams;
    streams[0].fd = child.take_stdout();
    streams[1].fd = child.take_stderr();
    auto status = run_probe_child(child, streams, options);
    if (!status) {
        (void)child.kill();
        (void)child.wait();
        return std::unexpected(std::move(status).error());
    }
    if (!status->success()) return std::unexpected(java_error(kFailedText));

    const std::string listing =
        core::utf8_lossy(streams[1].bytes) + "\n" + core::utf8_lossy(streams[0].bytes);
    auto version = version_of(listing);
    if (!version) return std::unexpected(java_error(kNoVersionText));

    std::error_code error;
    const fs::path final_path = fs::canonical(canonical, error);
    if (error) return std::unexpected(errno_error(error.value()));

    const auto major = java_major_version(*version);
    if (!major) return std::unexpected(java_error(kInvalidVersionText));

    return JavaInstallation{
        .path = java_path_text(final_path),
        .version = std::move(*version),
        .major = *major,
        .architecture = read_java_property(listing, "os.arch").value_or(""),
        .vendor = read_java_property(listing, "java.vendor").value_or(""),
        .managed = managed,
    };
}

}  // namespace pellix::java

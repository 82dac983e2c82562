// Times launch_game of a prepared instance with a local account, from the call to the game's first
// output line reaching the event sink, against starting the same Java command directly and reading
// its first line from the pipe. The game is a tiny class compiled with javac that prints one line
// and exits.
//
//   launch_bench
//
// Each side runs five times in turn; the medians are compared. Exits with 1 when the launcher adds
// more than 150 ms, with 2 on a setup failure.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_stats.h"
#include "core/backend.h"
#include "core/events.h"
#include "core/instance_registry.h"
#include "core/runtime.h"
#include "core/store.h"
#include "core/tasks.h"
#include "launch/command_line.h"
#include "launch/launch_game.h"
#include "launch/memory_plan.h"
#include "net/shared_clients.h"
#include "platform/process.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace pellix;

// An odd count, so the median is a time that was really measured and one slow run cannot shift it.
constexpr int kRuns = 5;
constexpr double kMaximumOverheadMs = 150.0;

// The class name has to agree with the BenchGame.java file and with mainClass in the metadata
// below. The newline from println is what the direct side waits for.
constexpr std::string_view kGameSource = R"java(
public class BenchGame {
    public static void main(String[] args) {
        System.out.println("first line");
        System.out.flush();
    }
}
)java";

// Records when the first output batch and the exit of each run arrive.
class TimingSink final : public core::EventSink {
  public:
    // The payload is ignored: the event name alone decides what is recorded. The time is taken
    // here, on arrival, so the delay until the waiting thread wakes up is not part of the
    // measurement.
    void emit(std::string_view name, std::string) override {
        std::lock_guard lock(mutex_);
        // Later batches of the same run leave the first time untouched.
        if (name == "process-output-batch" && !first_output_) first_output_ = Clock::now();
        if (name == "process-exited") exited_ = true;
        cv_.notify_all();
    }
    // Has to run before each launch. Otherwise the waits would return at once with the previous
    // run's state, and the computed time would be negative.
    void reset() {
        std::lock_guard lock(mutex_);
        first_output_.reset();
        exited_ = false;
    }
    // The predicate is checked before sleeping, so output that arrived before this call is not
    // missed. Returns an empty optional if nothing comes within 30 seconds.
    std::optional<Clock::time_point> wait_first_output() {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return first_output_.has_value(); });
        return first_output_;
    }
    // Returns false when the exit event does not come within 30 seconds.
    bool wait_exit() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return exited_; });
    }

  private:
    // Guards first_output_ and exited_, which emit writes while run may be waiting on them.
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<Clock::time_point> first_output_;
    bool exited_ = false;
};

// Tries the PATH entries from left to right. With "/usr/local/bin:/usr/bin" the colon is at 14, so
// /usr/local/bin is tried first; removing 15 characters leaves "/usr/bin", which has no colon and
// is the last one tried. An unset or empty PATH gives nullopt.
std::optional<fs::path> find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
        // Resolving to an absolute path keeps the program reachable when the child starts in
        // another working directory, even if the PATH entry was relative.
        if (::access(candidate.c_str(), X_OK) == 0) return fs::canonical(candidate);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// False covers a failed spawn, a failed wait and an unsuccessful exit alike. The inherited streams
// let the compiler's messages reach the terminal.
bool run_to_end(const fs::path& program, std::vector<std::string> arguments) {
    platform::SpawnOptions options;
    options.program = program;
    options.arguments = std::move(arguments);
    options.environment = platform::current_environment();
    options.stdout_stream = platform::ChildStream::inherit;
    options.stderr_stream = platform::ChildStream::inherit;
    auto child = platform::ChildProcess::spawn(options);
    return child && child->wait() && child->exit_status()->success();
}

// Starts the command with piped output and returns the time until its first line arrived.
std::optional<double> direct_first_line_ms(const fs::path& java, const std::vector<std::string>& arguments,
                                           const fs::path& folder) {
    // Started before the spawn, so process creation counts here just as it does for launch_game.
    const auto start = Clock::now();
    platform::SpawnOptions options;
    options.program = java;
    options.arguments = arguments;
    options.environment = platform::current_environment();
    options.working_dir = folder;
    options.stdin_stream = platform::ChildStream::null;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) return std::nullopt;
    platform::UniqueFd out = child->take_stdout();
    char byte = 0;
    std::optional<double> elapsed;
    // Reads single bytes so that the clock stops exactly at the newline: "first line" takes eleven
    // reads. End of file or a read error before a newline leaves elapsed empty.
    while (::read(out.get(), &byte, 1) == 1) {
        if (byte == '\n') {
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
    }
    (void)child->wait();
    // The child has been waited for by now, so it does not compete with the next run, yet its
    // shutdown is not in the time.
    return elapsed;
}

using pellix::bench::median;

int run() {
    const auto java = find_on_path("java");
    const auto javac = find_on_path("javac");
    if (!java || !javac) {
        std::fprintf(stderr, "java and javac are needed\n");
        return 2;
    }
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/pellix-launch-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 2;
    const fs::path root = fs::canonical(pattern);
    struct Cleanup {
        fs::path path;
        // Runs on every return below. Being declared before the backend and the runtime, it is
        // destroyed after them, so the folder goes last. The error_code overload keeps remove_all
        // from reporting a failure by throwing out of a destructor.
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{root};

    // The temporary stream is closed at the end of this statement, so the source is complete
    // before javac reads it.
    std::ofstream(root / "BenchGame.java") << kGameSource;
    if (!run_to_end(*javac, {"-d", (root / "classes").string(), (root / "BenchGame.java").string()})) {
        std::fprintf(stderr, "javac failed\n");
        return 2;
    }

    TimingSink events;
    core::BackendOptions backend_options;
    backend_options.data_dir = root / "data";
    backend_options.events = &events;
    net::use_http_clients(backend_options, net::system_network());
    auto created = core::Backend::create(std::move(backend_options));
    if (!created) {
        std::fprintf(stderr, "backend: %s\n", created.error().message.c_str());
        return 2;
    }
    const std::shared_ptr<core::Backend> backend = *created;
    core::Instance instance = core::instance_defaults();
    instance.id = "bench";
    instance.name = "Bench";
    instance.minecraft = "1.20.4";
    instance.status = "ready";
    if (!core::save_instance(*backend, instance)) return 2;
    {
        // The inner block releases the state before the backend is used again below.
        auto state = backend->state.lock();
        core::Account account;
        account.id = "local-1";
        account.provider = "local";
        account.uuid = "0123456789abcdef0123456789abcdef";
        account.username = "Bench";
        account.status = "local";
        state->accounts = {account};
        state->settings.active_account = "local-1";
        state->settings.automatic_java = false;
        // These limits match the 128 and 256 in the request below, so both sides ask for the same
        // heap.
        state->settings.min_memory = 128;
        state->settings.max_memory = 256;
    }
    const fs::path instance_dir = core::resolve_instance_dir(*backend, "bench").value();

    game::Prepared prepared;
    prepared.platform = "linux";
    prepared.metadata = nlohmann::json::parse(R"({"id": "1.20.4", "mainClass": "BenchGame", "arguments": {
        "jvm": ["-Djava.library.path=${natives_directory}", "-cp", "${classpath}"],
        "game": ["--username", "${auth_player_name}", "--accessToken", "${auth_access_token}",
                 "--gameDir", "${game_directory}", "--version", "${version_name}"]}})");
    prepared.classpath = {(root / "classes").string()};
    prepared.natives = (instance_dir / "natives").string();
    prepared.assets = (root / "data/cache/assets").string();
    prepared.asset_index = "17";
    prepared.java_major = 17;

    core::Runtime runtime;
    launch::LaunchGameOptions options{.runtime = runtime};
    // Hands out the ready description, so no real preparation is timed. It captures prepared by
    // reference, which therefore has to outlive the launches.
    options.prepare = [&prepared](
                          core::Backend&, const core::Instance&,
                          const std::shared_ptr<core::OperationContext>&) -> core::Result<game::Prepared> {
        return prepared;
    };

    // The same command the launch builds, for the direct start.
    const core::Settings settings = core::current_settings(*backend);
    // Repeats the account's name and uuid so that both command lines carry the same player.
    const launch::LaunchIdentity identity{"Bench", "0123456789abcdef0123456789abcdef", "0", "legacy", "", ""};
    const launch::CommandLineRequest request{
        settings,     instance,      prepared,          identity,
        instance_dir, root / "data", {128, 256, false}, platform::current_os_facts()};
    // Built once, outside the timed part: the launcher's own work on the command counts as its
    // overhead.
    const auto arguments = launch::build_command_line(request);
    if (!arguments) return 2;

    std::vector<double> launched;
    std::vector<double> direct;
    for (int run = 0; run < kRuns; ++run) {
        events.reset();
        // Each run gets its own id, bench-0 to bench-4, and the task is started before the clock.
        auto context = core::start_task(backend, fmt::format("bench-{}", run), "launch", "Bench", "bench",
                                        &events, core::CancelFlag());
        if (!context) return 2;
        const auto start = Clock::now();
        const auto pid = launch::launch_game(backend, instance, *context, &events, options);
        if (!pid) {
            std::fprintf(stderr, "launch: %s\n", pid.error().message.c_str());
            return 2;
        }
        const auto first = events.wait_first_output();
        // Waiting for the exit keeps the old game from slowing the direct run and its late event
        // from landing after the next reset.
        if (!first || !events.wait_exit()) return 2;
        launched.push_back(std::chrono::duration<double, std::milli>(*first - start).count());

        const auto plain = direct_first_line_ms(*java, *arguments, instance_dir);
        if (!plain) return 2;
        direct.push_back(*plain);
    }
    const double launch_ms = median(launched);
    const double direct_ms = median(direct);
    // With launch times 290, 300, 305, 310 and 700 and a direct median of 250, the overhead is 305
    // - 250 = 55 ms. A negative result is possible and passes.
    const double overhead = launch_ms - direct_ms;
    std::printf("launch_game to first output line: %.1f ms (median of %d)\n", launch_ms, kRuns);
    std::printf("direct java to first output line: %.1f ms (median of %d)\n", direct_ms, kRuns);
    std::printf("launcher overhead:                %.1f ms (limit %.0f ms)\n", overhead, kMaximumOverheadMs);
    return overhead <= kMaximumOverheadMs ? 0 : 1;
}

}  // namespace

int main() {
    return run();
}

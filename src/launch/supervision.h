#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.h"
#include "core/channel.h"
#include "core/error.h"
#include "core/events.h"
#include "core/instance.h"
#include "core/running_game.h"
#include "launch/argument_file.h"
#include "launch/crash_summary.h"
#include "platform/process.h"

// A running game, from its start to its end: its output goes to the session log and to the
// interface in batches, its exit is recorded with play time and status, and it can be stopped.
namespace pellix::launch {

inline constexpr std::size_t kOutputChannelLines = 512;
inline constexpr std::size_t kOutputBatchLines = 256;
inline constexpr std::chrono::milliseconds kOutputTick{50};
inline constexpr std::chrono::milliseconds kExitPoll{200};
inline constexpr std::chrono::seconds kOutputDrainWait{1};
// The argument file goes at the game's first output line, at its end, or after this long.
inline constexpr std::chrono::seconds kArgumentFileLifetime{30};

// The exit code as the launcher reports it: the process's own code, or 128 + the signal that ended
// it (the shell's convention), empty when neither is known.
std::optional<int> reported_exit_code(const platform::ExitStatus& status);

// The argument file of a starting game, shared by the tasks that may remove it first.
class StartupFiles {
  public:
    explicit StartupFiles(std::optional<ArgumentFile> file) : file_(std::move(file)) {}
    void remove() {
        std::lock_guard lock(mutex_);
        file_.reset();
    }

  private:
    std::mutex mutex_;
    std::optional<ArgumentFile> file_;
};

struct SharedCrashSummary {
    std::mutex mutex;
    CrashSummary summary;
};

struct OutputTask {
    core::EventSink* app = nullptr;  // events are sent only with it
    std::filesystem::path session_log;
    std::string instance_id;
    core::ChannelReceiver<std::string> lines;
    std::shared_ptr<SharedCrashSummary> crash;
    std::shared_ptr<core::Backend> backend;
    std::shared_ptr<StartupFiles> startup_files;
};

// Runs until the channel closes (both output pumps ended) or the session log cannot be opened.
// Every line goes to the crash summary, the server history and the session log, and into the batch
// that is sent as "process-output-batch" every 50 ms, or at once when 256 lines wait.
void monitor_game_output(OutputTask task);

struct ExitTask {
    core::Instance instance;  // as the launch saved it
    core::EventSink* app = nullptr;
    std::chrono::steady_clock::time_point started;
    std::shared_ptr<core::SharedChild> child;
    std::shared_future<void> output_done;
    std::shared_ptr<std::atomic<bool>> stop_requested;
    std::shared_ptr<SharedCrashSummary> crash;
    std::shared_ptr<core::Backend> backend;
    std::shared_ptr<StartupFiles> startup_files;
    // Set when the game's supervision ends (end_game_supervision); wakes the poll.
    core::CancelFlag ending;
};

// Polls the process every 200 ms until it ends, then records the session: play time, status "ready"
// (exit code 0, or a stop was asked for) or "crashed" with its error, the feed entry, a failed launch
// task for a crash, and "process-exited". The stored record is read again first, so that what
// changed during the session (the last server joined among it) is kept; only play time, status and
// error are set. Once `ending` is set the process is polled one last time: a game that has ended is
// recorded as above, one that still runs is left to run unrecorded.
void monitor_game_exit(ExitTask task);

struct StopTimings {
    std::chrono::steady_clock::duration wait = std::chrono::seconds(8);
    std::chrono::steady_clock::duration poll = kExitPoll;
};

// Asks the running game of the instance to close (SIGTERM to its process group, the first time
// only) and waits up to 8 s for it ("stop_pending" when it is still running), or, with `force`,
// kills the group and waits for the end. Nothing running: success.
core::Result<void> stop_instance(core::Backend& backend, std::string_view instance_id, bool force,
                                 const StopTimings& timings = {});

// What the start of an already prepared game needs.
struct GameStart {
    core::Instance instance;  // the launch's copy
    std::string account_id;
    std::filesystem::path java;  // the Java executable
    int java_fd = -1;            // the opened, checked executable; started instead of the name when set
    std::uint32_t java_major = 0;
    std::vector<std::string> arguments;  // the command line after the program
    std::filesystem::path instance_dir;
    std::vector<std::string> secrets;  // masked in the game's output: the access token
    core::EventSink* app = nullptr;
};

// Starts Java in the instance folder with the cleaned environment and piped output (the arguments
// through an argument file on Java 9 and later), registers the running game, marks the instance
// "running" and saves it, then hands the process to the output and exit tasks. Returns the process
// id. A failed save ends the process again and marks the instance "failed". The game's watch (its two
// output pumps, the output task and the exit watch, each a thread of its own) belongs to the backend
// until end_game_supervision; a watch whose threads have all returned is joined at the next start.
// Once supervision has ended no game starts ("launch").
core::Result<std::uint32_t> start_game(const std::shared_ptr<core::Backend>& backend, GameStart start);

// Ends the supervision of every game the backend started and waits for it: an exit being recorded
// is recorded to the end, a game that still runs keeps running but is no longer watched (its output
// is no longer read, its exit no longer recorded), and every thread of every watch has returned when
// this returns. The owner of the backend calls it before it lets the backend go; a watch thread must
// never hold the last reference. Idempotent.
void end_game_supervision(core::Backend& backend);

}  // namespace pellix::launch

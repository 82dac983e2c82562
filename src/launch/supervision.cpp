/*
 * Starts a game process and runs the threads that follow it. Pumps send its output lines into a
 * channel, the output task drains that channel, and the exit watch polls the process and records
 * the session. The threads share the process, the crash summary, the argument file and the stop
 * flag through shared pointers. Stopping a game only signals or kills the process; the exit watch
 * still does the recording and reads the stop flag to tell a requested end from a crash.
 */
#include "launch/supervision.h"

#include <algorithm>
#include <functional>
#include <list>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/activity.h"
#include "core/child_output.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "core/redact.h"
#include "core/store.h"
#include "core/tasks.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "java/child_environment.h"
#include "launch/server_history.h"
#include "launch/session_log.h"
#include "platform/stream.h"
#include "platform/threads.h"

namespace pellix::launch {
namespace {

namespace fs = std::filesystem;
using core::BackendError;
using Clock = std::chrono::steady_clock;

// Without a sink the event is dropped, so callers need not test for one. A nullptr payload goes
// out as the JSON text null.
void send(core::EventSink* app, std::string_view name, const nlohmann::ordered_json& payload) {
    if (app != nullptr) app->emit(name, payload.dump());
}

// What the output task keeps between lines. Only that one thread uses it, so its own fields need
// no lock. It refers to the task instead of owning it and must not outlive it.
struct OutputState {
    OutputTask& task;
    SessionLog log;
    std::string session;
    std::vector<std::string> batch;
    // Handed to classify_server_log_line with every line, so it has to live as long as the session
    // and not just for one call.
    std::optional<std::string> pending_server;
    bool first_line = true;

    // The log buffer goes out before the event, so the log has had its chance to hold these lines
    // when the interface hears of them. A failed write does not keep the event back.
    void flush() {
        (void)log.flush();
        nlohmann::ordered_json payload;
        payload["id"] = task.instance_id;
        payload["session"] = session;
        payload["lines"] = batch;
        send(task.app, "process-output-batch", payload);
        batch.clear();
    }

    void take_line(std::string line) {
        if (first_line) {
            // The launcher has read its arguments once the game speaks.
            first_line = false;
            if (task.startup_files) task.startup_files->remove();
        }
        {
            // The exit watch reads the summary under the same mutex, and may do so while lines
            // still arrive if its wait for the output ran out.
            std::lock_guard lock(task.crash->mutex);
            add_crash_summary_line(task.crash->summary, line);
        }
        const std::uint64_t now = core::unix_time_or_zero(task.backend->wall_clock);
        if (const auto join = classify_server_log_line(pending_server, line, now)) {
            if (record_last_server(*task.backend, task.instance_id, *join))
                send(task.app, "instances-changed", nullptr);
        }
        (void)log.write_line(line);
        // The line is moved away here, so every step that reads it has to come before this one.
        batch.push_back(std::move(line));
        if (batch.size() >= kOutputBatchLines) flush();
    }
};

// The exit's feed entry, dropping only the oldest entries beyond the limit.
void append_exit_activity(core::Backend& backend, const core::Instance& record) {
    {
        // The state lock ends with this block, before the store is saved.
        auto state = backend.state.lock();
        state->activity.push_back(core::Activity{
            .id = core::new_uuid_v4(),
            .timestamp = core::unix_time_or_zero(backend.wall_clock),
            .instance = record.id,
            .kind = record.status == "ready" ? "game_exited" : "game_crashed",
            .message = record.name,
        });
        while (state->activity.size() > core::kActivityLimit)
            state->activity.erase(state->activity.begin());
    }
    (void)core::save_store(backend);
}

// Opens a launch task and finishes it at once with the error. When the task cannot be started, the
// "backend-error" event is not sent either. The general message serves a record without an error,
// which monitor_game_exit leaves when the process could not be polled.
void report_crash(ExitTask& task, const core::Instance& record) {
    auto context = core::start_task(task.backend, record.id, "launch", record.name, record.id, task.app,
                                    core::CancelFlag());
    if (!context) return;
    const BackendError error =
        record.error
            ? BackendError(record.error->code, record.error->message)
            : BackendError(core::codes::kProcessExit,
                           "Minecraft exited with an error. Open the instance game logs for details.");
    core::finish_task(**context, std::optional<BackendError>(error));
    if (error.code == core::codes::kContentRuntimeConflict && task.app != nullptr) {
        nlohmann::json payload = core::backend_error_to_json(error);
        payload["instance_id"] = record.id;
        task.app->emit("backend-error", payload.dump());
    }
}

// Ends a started game whose registration failed: kill, reap, unregister, record "failed".
void undo_start(core::Backend& backend, core::SharedChild& child, core::Instance record) {
    {
        std::lock_guard lock(child.mutex);
        // A process whose end is already known is not signalled, as its id may belong to another
        // process by then.
        if (!child.process.exit_status()) {
            (void)child.process.kill();
            (void)child.process.wait();
        }
    }
    // No exit watch runs for this game, so nothing else would take the entry out.
    backend.running_games.lock()->erase(record.id);
    record.status = "failed";
    (void)core::save_instance(backend, std::move(record));
}

// The threads that watch one running game: its two output pumps, the output task and the exit
// watch. Ending the watch wakes each of them where it waits: the pumps through the wake pipe (the
// output task ends with them), the exit watch through the flag.
struct GameWatch {
    explicit GameWatch(platform::Pipe pipe) : wake(std::move(pipe)) {}

    platform::Pipe wake;  // the pumps wait on its reading end; closing its writing end wakes them
    core::CancelFlag ending;
    // Filled under GameWatches' lock, but joined only after the watch has left the list.
    std::vector<std::thread> threads;
    std::size_t running = 0;  // threads whose body has not returned yet; under GameWatches' lock
};

// The watches of one backend's games. A watch whose threads have all returned is joined at the next
// start; end() ends and joins every watch, and so does the end of the backend, which the threads'
// own references keep alive until they return.
class GameWatches {
  public:
    GameWatches() = default;
    // The threads hold a pointer to this object, so it must stay at one address.
    GameWatches(const GameWatches&) = delete;
    GameWatches& operator=(const GameWatches&) = delete;
    ~GameWatches() { end(); }

    // Only a snapshot: supervision can end right after the answer. start() tests again under the
    // lock it inserts with, and that test decides.
    bool ended() {
        std::lock_guard lock(mutex_);
        return ended_;
    }

    // Runs each body on a thread of `watch`, which the watches keep from now on. False, with nothing
    // started, once they have ended.
    bool start(std::unique_ptr<GameWatch> watch, std::vector<std::move_only_function<void()>> bodies) {
        // Watches with a count of 0 are collected under the lock and joined after it. Their
        // threads have passed their last use of the mutex, so the join waits only for them to
        // return.
        std::vector<std::unique_ptr<GameWatch>> finished;
        {
            std::lock_guard lock(mutex_);
            if (ended_) return false;
            for (auto it = watches_.begin(); it != watches_.end();) {
                if ((*it)->running == 0) {
                    finished.push_back(std::move(*it));
                    it = watches_.erase(it);
                } else {
                    ++it;
                }
            }
            // The reference stays valid when the pointer moves into the list, and later into the
            // list of end(), because the watch itself does not move.
            GameWatch& owner = *watch;
            watches_.push_back(std::move(watch));
            for (auto& body : bodies) {
                // The thread may run at once, but it cannot lower the count before this function
                // releases the mutex. With both output streams there are four bodies: even if one
                // returns immediately, the count reaches 4 first and then drops to 3, so it never
                // goes below zero.
                owner.threads.emplace_back([this, &owner, body = std::move(body)]() mutable {
                    body();
                    // What the body holds (a reference to the backend among it) goes before the
                    // watches hear of the end.
                    body = nullptr;
                    std::lock_guard ended(mutex_);
                    --owner.running;
                });
                ++owner.running;
            }
        }
        for (const auto& done : finished)
            join(*done);
        return true;
    }

    void end() {
        std::list<std::unique_ptr<GameWatch>> watches;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            // The list is taken out so that the joins below run without the mutex. Each thread
            // needs it to lower its count, and joining with it held would deadlock.
            watches = std::move(watches_);
        }
        // Every watch is told to end before the first join, so the threads wind down side by side
        // and the wait is not the sum of all of them.
        for (const auto& watch : watches) {
            watch->ending.set();
            watch->wake.write.reset();
        }
        for (const auto& watch : watches)
            join(*watch);
    }

  private:
    static void join(GameWatch& watch) {
        for (std::thread& thread : watch.threads) {
            // Only a backend let go without end_game_supervision can end on a thread of its watches.
            PELLIX_CHECK(thread.get_id() != std::this_thread::get_id());
            if (thread.joinable()) thread.join();
        }
    }

    std::mutex mutex_;
    bool ended_ = false;
    std::list<std::unique_ptr<GameWatch>> watches_;
};

// start_game and end_game_supervision both reach the watches through this, so the end that one
// declares is the end the other tests for.
std::shared_ptr<GameWatches> game_watches(core::Backend& backend) {
    return backend.extension<GameWatches>();
}

BackendError supervision_ended() {
    return BackendError(core::codes::kLaunch, "Pellix is closing");
}

}  // namespace

// A game ended by signal 9 is reported as 137. A code of its own takes precedence over a signal.
std::optional<int> reported_exit_code(const platform::ExitStatus& status) {
    if (status.code) return status.code;
    if (status.signal) return 128 + *status.signal;
    return std::nullopt;
}

void monitor_game_output(OutputTask task) {
    auto log = SessionLog::open(task.session_log);
    if (!log) return;
    // The events name the session by the log's file name. It is made valid UTF-8 first because
    // dumping a JSON string that is not would throw.
    OutputState state{task, std::move(*log), core::utf8_lossy(task.session_log.filename().native()), {}, {}};
    Clock::time_point next_tick = Clock::now();
    while (true) {
        bool closed = false;
        // There are three outcomes: a line, a closed channel, or neither, which means the tick has
        // come.
        std::optional<std::string> line = task.lines.receive_until(next_tick, closed);
        if (line) {
            state.take_line(std::move(*line));
        } else if (closed) {
            if (!state.batch.empty()) state.flush();
            (void)state.log.rotate_if_needed();
            return;
        } else {
            if (!state.batch.empty()) state.flush();
            // Ticks keep their rhythm unless the task falls behind. A tick due at 100 ms and
            // handled at 103 is followed by one at 150; handled at 180, the next is due at 180, so
            // missed ticks are not made up in a burst.
            next_tick = std::max(next_tick + kOutputTick, Clock::now());
        }
        // After a failed rotation there is no log to write to, so the task ends. Its caller still
        // reports the output as done.
        if (!state.log.rotate_if_needed()) return;
    }
}

void monitor_game_exit(ExitTask task) {
    std::optional<platform::ExitStatus> status;
    bool query_failed = false;
    bool ending = false;
    while (true) {
        {
            // Held for one poll only and not during the wait below, so that stop_instance can
            // signal the process in between.
            std::lock_guard lock(task.child->mutex);
            auto polled = task.child->process.try_wait();
            // The exit stays unknown: the session is still recorded, as "crashed" unless a stop
            // was asked for, but with no error of its own.
            if (!polled) {
                query_failed = true;
                break;
            }
            // The outer value says that the poll worked, the inner one that the process has ended.
            if (*polled) {
                status = **polled;
                break;
            }
        }
        // The supervision ended while the game runs on: its exit is no longer this launcher's to record.
        if (ending) return;
        // Once the time is over, each later poll calls this again, which does nothing when the
        // file is already gone.
        if (task.startup_files && Clock::now() - task.started >= kArgumentFileLifetime)
            task.startup_files->remove();
        // The answer is kept for the next round instead of acted on here, so that a game which
        // ended during this wait is still found by one more poll.
        ending = task.ending.wait_for(kExitPoll);
    }
    // Covers a game that ended before its first output line and before the file's time was over.
    if (task.startup_files) task.startup_files->remove();
    const auto elapsed = task.backend->clock.now() - task.started;
    // A negative span becomes 0, since converting it to unsigned would add an enormous play time.
    // Parts of a second are cut off: 59.9 s counts as 59.
    const std::uint64_t session_seconds =
        elapsed.count() < 0
            ? 0
            : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    // Lets the output task work off the last lines, which may hold the cause of a crash, before
    // the summary is read. The wait is bounded because a process the game left behind can keep the
    // output pipe open.
    if (task.output_done.valid()) task.output_done.wait_for(kOutputDrainWait);

    // The stored record may have moved on during the session (a server joined): start from it.
    auto stored = core::load_instance(*task.backend, task.instance.id);
    // When the stored record cannot be read, the launch's copy takes its place, so the session is
    // recorded all the same.
    core::Instance record = stored ? std::move(*stored) : task.instance;
    const std::optional<int> exit_code = status ? reported_exit_code(*status) : std::nullopt;
    const bool stopped = task.stop_requested->load();
    record.playtime += session_seconds;
    // A requested stop gives "ready" whatever the code is, even when polling failed. Code 143
    // after a stop is "ready", the same code without one is "crashed". An empty code does not
    // equal 0 and so counts as a crash.
    record.status = (!query_failed && exit_code == 0) || stopped ? "ready" : "crashed";
    if (!query_failed && exit_code != 0 && !stopped) {
        std::lock_guard lock(task.crash->mutex);
        // Collected lines name the cause better than the exit code and take precedence over it.
        // They are joined with line feeds, without one at the end.
        const auto& lines = task.crash->summary.lines;
        if (!lines.empty()) {
            std::string joined;
            for (std::size_t i = 0; i < lines.size(); ++i)
                joined += (i ? "\n" : "") + lines[i];
            record.error =
                core::BackendErrorData{std::string(core::codes::kContentRuntimeConflict), std::move(joined)};
        } else {
            record.error = core::BackendErrorData{
                std::string(core::codes::kProcessExit),
                fmt::format("Minecraft exited with code {}", exit_code ? *exit_code : -1)};
        }
    }
    (void)core::save_instance(*task.backend, record);
    append_exit_activity(*task.backend, record);
    // The game counts as running until its final record has been handed to the save. Only then is
    // the entry removed, and the change is announced after that.
    task.backend->running_games.lock()->erase(record.id);
    task.backend->activity_changed();
    if (record.status == "crashed") report_crash(task, record);

    nlohmann::ordered_json payload;
    payload["id"] = record.id;
    payload["status"] = record.status;
    payload["playtime"] = record.playtime;
    // Null when neither a code nor a signal is known.
    payload["exit_code"] = exit_code ? nlohmann::ordered_json(*exit_code) : nullptr;
    send(task.app, "process-exited", payload);
}

// Success means that the process has ended, not that the session is recorded: the exit watch does
// that after its own next poll, perhaps when this has already returned.
core::Result<void> stop_instance(core::Backend& backend, std::string_view instance_id, bool force,
                                 const StopTimings& timings) {
    std::shared_ptr<core::SharedChild> child;
    std::shared_ptr<std::atomic<bool>> stop_requested;
    {
        // The map is locked only for the lookup. The copied pointers keep the process and the flag
        // alive if the exit watch removes the entry during the wait.
        auto running = backend.running_games.lock();
        const auto it = running->find(std::string(instance_id));
        if (it == running->end() || !it->second.child) return {};
        child = it->second.child;
        stop_requested = it->second.stop_requested;
    }
    {
        std::lock_guard lock(child->mutex);
        auto polled = child->process.try_wait();
        if (!polled) return std::unexpected(core::io_error_to_backend(polled.error()));
        // The game ended by itself before the request. The stop flag stays unset, so a crash is
        // still recorded as one.
        if (*polled) return {};
        if (force) {
            // Set before the kill, while the child's mutex keeps the exit watch from polling, so
            // that watch finds the flag set when it sees the exit.
            stop_requested->store(true);
            if (auto killed = child->process.kill(); !killed)
                return std::unexpected(core::io_error_to_backend(killed.error()));
            if (auto waited = child->process.wait(); !waited)
                return std::unexpected(core::io_error_to_backend(waited.error()));
            return {};
        }
        // Only the first request asks the game to close; later ones just wait.
        if (!stop_requested->exchange(true)) (void)child->process.terminate();
    }
    const auto deadline = backend.clock.now() + timings.wait;
    while (true) {
        // Giving up does not take the request back: the flag stays set, and a game that closes
        // later is still recorded as "ready".
        if (backend.clock.now() >= deadline)
            return std::unexpected(
                BackendError(core::codes::kStopPending,
                             "Minecraft has not closed yet. Save the world and close the game "
                             "normally. Force stop can lose unsaved progress."));
        {
            std::lock_guard lock(child->mutex);
            auto polled = child->process.try_wait();
            if (!polled) return std::unexpected(core::io_error_to_backend(polled.error()));
            if (*polled) return {};
        }
        std::this_thread::sleep_for(timings.poll);
    }
}

core::Result<std::uint32_t> start_game(const std::shared_ptr<core::Backend>& backend, GameStart start) {
    core::Backend& b = *backend;
    const std::shared_ptr<GameWatches> watches = game_watches(b);
    if (watches->ended()) return std::unexpected(supervision_ended());
    // The pipe and the log folder come before the process, so a failure in either returns with
    // nothing to undo.
    auto wake = platform::open_pipe();
    if (!wake) return std::unexpected(BackendError(core::codes::kLaunch, wake.error().text));
    auto watch = std::make_unique<GameWatch>(std::move(*wake));
    const fs::path logs = PELLIX_TRY(core::validate_relative_path(start.instance_dir, "logs"));
    PELLIX_TRY(core::create_dir_safe(logs));
    const std::uint64_t started_at = core::unix_time_or_zero(b.wall_clock);
    // The random part keeps two starts within the same second apart.
    const fs::path session_log = logs / fmt::format("pellix-{}-{}.log", started_at, core::new_uuid_v4());

    ProcessArguments arguments = PELLIX_TRY(
        prepare_process_arguments(start.java_major, std::move(start.arguments), b.data_dir / "temp"));
    platform::SpawnOptions options;
    options.program = start.java;
    options.program_fd = start.java_fd;
    options.arguments = std::move(arguments.arguments);
    options.environment = java::java_child_environment();
    options.working_dir = start.instance_dir;
    options.stdin_stream = platform::ChildStream::null;
    auto spawned = platform::ChildProcess::spawn(options);
    if (!spawned) return std::unexpected(BackendError(core::codes::kLaunch, spawned.error().text));
    // Tested before the conversion below, which would turn a negative id into a large positive
    // number.
    if (spawned->pid() <= 0) return std::unexpected(BackendError(core::codes::kLaunch, "No process ID"));
    const auto pid = static_cast<std::uint32_t>(spawned->pid());
    // Play time is measured on the steady clock, so a change of the system time during the session
    // does not alter it. started_at is the wall-clock time for the records.
    const auto started = b.clock.now();
    // The streams are taken out before the process moves into the shared child, because each pump
    // owns the one it reads.
    platform::UniqueFd out = spawned->take_stdout();
    platform::UniqueFd err = spawned->take_stderr();
    auto child = std::make_shared<core::SharedChild>(std::move(*spawned));
    auto startup_files = std::make_shared<StartupFiles>(std::move(arguments.file));

    core::RunningGame running;
    running.account_id = start.account_id;
    running.game =
        core::RunningGameDescription{start.instance.id, start.instance.name, start.instance.minecraft,
                                     start.instance.loader, start.instance.loader_version};
    running.started_at = started_at;
    running.child = child;
    running.pid = pid;
    // Copied before the entry is moved into the map, so that stop_instance and the exit watch
    // share one flag.
    const auto stop_requested = running.stop_requested;
    b.running_games.lock()->insert_or_assign(start.instance.id, std::move(running));
    b.activity_changed();

    core::Instance record = std::move(start.instance);
    record.status = "running";
    record.last_played = started_at;
    // An error from an earlier session must not be reported as the cause of this one's crash.
    record.error.reset();
    {
        auto state = b.state.lock();
        const auto account = std::ranges::find(state->accounts, start.account_id, &core::Account::id);
        if (account != state->accounts.end()) account->last_used = started_at;
    }
    core::Result<void> saved = core::save_instance(b, record);
    // The store is saved only after the instance was. If either save fails, the started game is
    // undone.
    if (saved) saved = core::save_store(b);
    if (!saved) {
        undo_start(b, *child, std::move(record));
        return std::unexpected(std::move(saved).error());
    }

    // The bodies are only collected here; none runs before the watches accept them all.
    std::vector<std::move_only_function<void()>> threads;
    auto channel = core::make_channel<std::string>(kOutputChannelLines);
    // One sending end per pump; the channel closes once both pumps have ended.
    for (platform::UniqueFd* stream : {&err, &out}) {
        if (!*stream) continue;
        // The pump refers to the reading end inside the watch. That is valid because the watch
        // keeps its address and outlives its threads, and end() closes only the writing end.
        threads.emplace_back([&stop = watch->wake.read, pumped = std::move(*stream),
                              sender = channel.sender.share(), secrets = start.secrets]() mutable {
            platform::name_current_thread("game-pump");
            core::pump_child_output_until(stop, std::move(pumped), std::move(sender), std::move(secrets));
        });
    }
    // This first sending end has to go too. While it is open the channel does not close, and the
    // output task would wait on after both pumps had ended.
    channel.sender.close();
    auto crash = std::make_shared<SharedCrashSummary>();
    std::promise<void> output_finished;
    std::shared_future<void> output_done = output_finished.get_future().share();
    OutputTask output{start.app, session_log, record.id,    std::move(channel.receiver),
                      crash,     backend,     startup_files};
    // The promise is fulfilled after any return of monitor_game_output, also when the log could
    // not be opened, so the exit watch does not sit out its wait for nothing.
    threads.emplace_back([task = std::move(output), done = std::move(output_finished)]() mutable {
        platform::name_current_thread("game-output");
        monitor_game_output(std::move(task));
        done.set_value();
    });
    // Takes its copy of the ending flag here, before the watch is moved away.
    ExitTask exit{record,         start.app, started, child,         output_done,
                  stop_requested, crash,     backend, startup_files, watch->ending};
    threads.emplace_back([task = std::move(exit)]() mutable {
        platform::name_current_thread("game-exit");
        monitor_game_exit(std::move(task));
    });
    // Supervision may have ended since the check above; then the game goes again.
    if (!watches->start(std::move(watch), std::move(threads))) {
        undo_start(b, *child, std::move(record));
        return std::unexpected(supervision_ended());
    }
    return pid;
}

// Blocks until the threads are joined, which includes the wait for remaining output and the saving
// when an exit is just being recorded. It must not run on a watch thread, which would then have to
// join itself.
void end_game_supervision(core::Backend& backend) {
    game_watches(backend)->end();
}

}  // namespace pellix::launch

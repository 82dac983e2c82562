/*
 * Runs the presence on one background thread that alternates between waiting on the update signal
 * and making a pass. A pass copies the context and the backend's data, builds a candidate
 * activity, opens a connection if needed, and then sends either the activity or a ping when one is
 * due. The preference signal is separate from the update signal because it interrupts a connection
 * attempt or exchange already in progress, so that changed permissions take effect quickly.
 * PresenceWorker owns the thread and ends it through the shutdown flag and both signals.
 */
#include "presence/presence_worker.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "platform/local_socket.h"

namespace pellix::presence {

namespace {

using Clock = core::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kTick{250};
constexpr Clock::duration kFirstBackoff = seconds(2);
constexpr Clock::duration kLongestBackoff = seconds(30);
constexpr Clock::duration kKeepAlive = seconds(15);

// Capitalised for the log; the emitted event uses the lower-case words of presence_status_text.
std::string_view status_name(PresenceStatus status) {
    if (status == kPresenceDisabled) return "Disabled";
    if (status == kPresenceUnavailable) return "Unavailable";
    return "Connected";
}

bool is_task_kind(ActivityKind kind) {
    return kind == ActivityKind::downloading || kind == ActivityKind::installing ||
           kind == ActivityKind::updating || kind == ActivityKind::repairing;
}

bool is_game_kind(ActivityKind kind) {
    return kind == ActivityKind::launching || kind == ActivityKind::playing;
}

// What one pass copies of the backend.
struct Copies {
    std::vector<PresenceGame> games;
    std::vector<core::ActivityTask> tasks;
    std::vector<PresenceInstance> instances;
};

// Each lock is released before the next is taken, so no lock order arises with other code. The
// three lists may therefore come from slightly different moments.
Copies copy_backend(core::Backend& backend) {
    Copies out;
    {
        auto running = backend.running_games.lock();
        for (const auto& [id, game] : *running) {
            // An entry without a description has no instance or name to show, so it is left out.
            if (!game.game) continue;
            const core::RunningGameDescription& about = *game.game;
            out.games.push_back({about.instance_id, about.name, about.minecraft, about.loader,
                                 about.loader_version, game.started_at});
        }
    }
    {
        auto tasks = backend.tasks.lock();
        out.tasks.reserve(tasks->size());
        for (const auto& [id, entry] : *tasks)
            out.tasks.push_back(entry.task);
    }
    {
        auto state = backend.state.lock();
        out.instances.reserve(state->instance_catalog.size());
        for (const core::Instance& instance : state->instance_catalog)
            out.instances.push_back({instance.id, instance.name, instance.provider});
    }
    return out;
}

// How an exchange raced against the preference signal ended.
enum class Race { done, failed, abandoned };

// Apart from construction, its members are touched by the worker thread alone and need no lock.
// What it shares with other threads lies in state_ and the backend.
class Worker {
  public:
    explicit Worker(PresenceWorkerOptions options)
        : options_(std::move(options)),
          state_(*options_.state),
          clock_(options_.clock != nullptr ? *options_.clock : core::steady_clock()) {
        // The defaults are filled in here once, so the rest of the class can call log and pass pid
        // without checking them.
        if (!options_.log) options_.log = [](std::string_view line) { fmt::print(stderr, "{}\n", line); };
        if (options_.pid == 0) options_.pid = platform::current_process_id();
    }

    void run() {
        config_ = options_.config ? *options_.config : load_presence_config();
        if (options_.endpoint) {
            endpoint_ = *options_.endpoint;
        } else if (const std::shared_ptr<core::Backend> backend = options_.backend.lock()) {
            endpoint_ = default_ipc_endpoint(*backend);
        }
        can_connect_ = is_valid_application_id(config_.applicationId);
        options_.log("[discord] initialized");
        const Clock::time_point start = clock_.now();
        next_attempt_ = start;
        keep_alive_due_ = start;
        // The first deadline is the start itself, so the first pass runs without waiting for a
        // tick.
        Clock::time_point tick = start;
        while (true) {
            if (!state_.update_signal.wait_until(clock_, tick)) {
                // The tick came: the next one keeps the 250 ms grid, skipping those missed.
                const Clock::time_point now = clock_.now();
                // A wake by signal leaves tick alone, so extra passes do not shift the grid. If
                // tick is 1000 ms and the thread gets here at 1610 ms, tick moves through 1250 and
                // 1500 to 1750.
                while (tick <= now)
                    tick += kTick;
            }
            if (!pass()) return;
        }
    }

  private:
    void set_status(PresenceStatus status) {
        emit_presence_status(state_, status, options_.events, options_.log);
    }

    // last_sent_ describes what this connection was told, so it must go with it. Otherwise an
    // unchanged activity would be held back on the next connection.
    void forget_connection() {
        connection_.reset();
        last_sent_.reset();
    }

    // Uses the current delay, then doubles it for next time. Starting at 2 s, the delays are 2, 4,
    // 8 and 16 s; the next doubling gives 32 s and is capped at 30 s.
    void schedule_retry(Clock::time_point now) {
        next_attempt_ = now + backoff_;
        backoff_ = std::min(backoff_ * 2, kLongestBackoff);
    }

    // Sends SET_ACTIVITY with null on the open connection, if any, and drops it; the result does
    // not matter.
    void clear_and_drop() {
        // No doorbell is passed, so the preference signal that often leads here cannot cut the
        // clearing update short; only the time limit bounds it.
        if (connection_) {
            (void)send_set_activity(*connection_, nullptr, options_.pid,
                                    IpcBound::within(options_.timings.exchange, nullptr));
        }
        forget_connection();
    }

    // Runs `exchange` unless the preference signal is pending or comes while it runs.
    template <class Exchange>
    Race race_preferences(Exchange exchange) {
        // A signal already pending means the candidate was built from old preferences, so nothing
        // is sent. One that arrives after this line rings the doorbell given to the exchange.
        if (state_.preference_signal.take()) return Race::abandoned;
        const IpcBound bound =
            IpcBound::within(options_.timings.exchange, &state_.preference_signal.doorbell());
        const IpcResult<void> outcome = exchange(bound);
        if (outcome) return Race::done;
        if (outcome.error().kind == IpcErrorKind::abandoned) {
            (void)state_.preference_signal.take();
            // The signal was consumed just above; left pending, it would abandon the next exchange
            // as well.
            return Race::abandoned;
        }
        return Race::failed;
    }

    void exchange_failed(Clock::time_point now) {
        options_.log("[discord] update failed; reconnect scheduled");
        forget_connection();
        schedule_retry(now);
        set_status(kPresenceUnavailable);
    }

    // An interrupted exchange may have been partly written or still have an answer on its way, so
    // the connection is not reused. This is no failure of the other side: the next attempt may
    // start at once, and neither the back-off nor the status changes.
    void exchange_abandoned() {
        forget_connection();
        next_attempt_ = clock_.now();
    }

    // Opens a connection once the back-off allows another attempt; true when a connection is open
    // afterwards.
    bool try_connect() {
        const Clock::time_point now = clock_.now();
        if (now < next_attempt_) return false;
        set_status(kPresenceUnavailable);
        // Returning here leaves next_attempt_ as it was, so the next pass may try again at once
        // with the new preferences, or see the shutdown.
        if (state_.preference_signal.take() || state_.shutdown.load()) return false;
        std::vector<IpcRefusal> refusals;
        auto connected = connect_ipc(
            config_.applicationId, endpoint_, options_.timings.handshake,
            IpcBound::within(options_.timings.connect, &state_.preference_signal.doorbell()), &refusals);
        // A socket of another user, a link, or a malformed answer is worth a line; a socket that
        // closed or kept silent is only a client starting or going away.
        for (const IpcRefusal& refusal : refusals) {
            if (refusal.error.kind != IpcErrorKind::os && refusal.error.kind != IpcErrorKind::invalid_data)
                continue;
            options_.log(
                fmt::format("[discord] refused {}: {}", refusal.socket.string(), refusal.error.text));
        }
        if (!connected) {
            if (connected.error().kind == IpcErrorKind::abandoned) {
                (void)state_.preference_signal.take();
                return false;
            }
            // From the attempt's start, so that attempts begin the back-off apart however long each took.
            schedule_retry(now);
            return false;
        }
        connection_.emplace(std::move(*connected));
        last_sent_.reset();
        // Success starts the back-off over, so a later failure waits 2 s again, however long the
        // delay had grown.
        backoff_ = kFirstBackoff;
        keep_alive_due_ = clock_.now() + kKeepAlive;
        set_status(kPresenceConnected);
        return true;
    }

    // One pass; false when the worker ends.
    bool pass() {
        // Checked before anything else, so a shutdown still clears the presence even when the
        // backend is already gone.
        if (state_.shutdown.load()) {
            clear_and_drop();
            set_status(kPresenceDisabled);
            return false;
        }
        std::shared_ptr<core::Backend> backend = options_.backend.lock();
        if (!backend) {
            forget_connection();
            set_status(kPresenceDisabled);
            return false;
        }
        std::optional<PresenceContext> context;
        {
            std::lock_guard lock(state_.context_mutex);
            // Works on a copy, so the mutex is not held during the I/O below and
            // store_presence_context never waits for it.
            context = state_.context;
        }
        if (!context) return true;
        if (!context->preferences.enabled) {
            // The strong reference is released before the clearing update, which may take up to
            // the exchange limit, so the worker does not prolong the backend's life meanwhile.
            backend.reset();
            clear_and_drop();
            // Turning the presence off also forgets earlier failures, so turning it on again
            // connects without a delay.
            next_attempt_ = clock_.now();
            backoff_ = kFirstBackoff;
            set_status(kPresenceDisabled);
            return true;
        }
        // Without a valid application id every attempt would fail at the id check before any pipe
        // is opened: the status is unavailable at once, and nothing is tried.
        if (!can_connect_) {
            set_status(kPresenceUnavailable);
            return true;
        }
        const Copies copies = copy_backend(*backend);
        backend.reset();

        const std::optional<BuiltActivity> candidate =
            build_activity(*context, copies.games, copies.tasks, copies.instances, config_);
        if (!connection_ && !try_connect()) return true;

        {
            std::lock_guard lock(state_.context_mutex);
            // Connecting can take seconds. If the preferences changed meanwhile, the candidate may
            // show something no longer allowed, so it is dropped and the next pass builds a new
            // one. A changed view alone does not stop the sending.
            if (!state_.context || state_.context->preferences != context->preferences) return true;
        }

        if (candidate && should_send_activity(last_sent_, *candidate, clock_.now())) {
            const Race race = race_preferences([&](const IpcBound& bound) {
                return send_set_activity(*connection_, candidate->activity, options_.pid, bound);
            });
            if (race == Race::done)
                last_sent_ = SentActivity{candidate->key, candidate->activity, candidate->kind, clock_.now()};
            else if (race == Race::abandoned)
                exchange_abandoned();
            else
                exchange_failed(clock_.now());
            // At most one exchange happens in a pass, so a ping that is also due waits for a later
            // pass with nothing to send.
            return true;
        }

        if (clock_.now() >= keep_alive_due_) {
            // Moved on before the ping is sent, so the next is due about 15 s after this one
            // began, whatever its outcome.
            keep_alive_due_ = clock_.now() + kKeepAlive;
            const Race race =
                race_preferences([&](const IpcBound& bound) { return send_ping(*connection_, bound); });
            if (race == Race::abandoned)
                exchange_abandoned();
            else if (race == Race::failed)
                exchange_failed(clock_.now());
        }
        return true;
    }

    // Declared first because state_ and clock_ are initialized from it; it also holds the shared
    // pointer that keeps state_ valid.
    PresenceWorkerOptions options_;
    PresenceState& state_;
    const Clock& clock_;
    PresenceConfig config_;
    IpcEndpoint endpoint_;
    bool can_connect_ = false;

    std::optional<IpcConnection> connection_;
    std::optional<SentActivity> last_sent_;
    Clock::duration backoff_ = kFirstBackoff;
    Clock::time_point next_attempt_;
    Clock::time_point keep_alive_due_;
};

}  // namespace

// The order of the tests matters: an unchanged activity is refused first, even for a game. For
// example, a download sent at 10 s whose progress changes under the same key is held back at 13 s
// and sent from 15 s on. Held-back changes are not queued; a later pass builds a fresh candidate.
bool should_send_activity(const std::optional<SentActivity>& last, const BuiltActivity& candidate,
                          Clock::time_point now) {
    if (!last) return true;
    if (last->kind == candidate.kind && last->activity == candidate.activity && last->key == candidate.key)
        return false;
    if (is_game_kind(last->kind) || is_game_kind(candidate.kind)) return true;
    if (last->key != candidate.key) return true;
    // If the clock reads earlier than the last sending, the change waits until the clock has
    // caught up.
    if (now < last->sent_at) return false;
    const Clock::duration wait = is_task_kind(candidate.kind) ? Clock::duration(seconds(5)) : seconds(1);
    return now - last->sent_at >= wait;
}

void emit_presence_status(PresenceState& state, PresenceStatus status, core::EventSink* events,
                          const std::function<void(std::string_view)>& log) {
    {
        // The lock covers just the comparison and the store. The event and the log line follow
        // after its release, so a receiver may call read_presence_status without deadlock.
        std::lock_guard lock(state.status_mutex);
        if (state.status == status) return;
        state.status = status;
    }
    if (events != nullptr)
        events->emit("discord-presence-status", fmt::format("\"{}\"", presence_status_text(status)));
    if (log) log(fmt::format("[discord] {}", status_name(status)));
}

PresenceWorker::PresenceWorker(PresenceWorkerOptions options) : state_(options.state) {
    // The Worker is built on the calling thread, so its defaults are settled before the thread
    // starts. state_ was copied from the options before they are moved away here.
    thread_ = std::thread([worker = std::make_shared<Worker>(std::move(options))] { worker->run(); });
}

PresenceWorker::~PresenceWorker() {
    stop();
}

void PresenceWorker::stop() {
    // Makes a second call harmless, such as the destructor's after an explicit stop.
    if (!thread_.joinable()) return;
    // The flag is set before the signals, so the woken worker finds it. The preference signal
    // breaks off a running exchange and the update signal ends the wait between passes; either
    // alone would leave the other case waiting.
    state_->shutdown.store(true);
    state_->preference_signal.notify();
    state_->update_signal.notify();
    thread_.join();
}

}  // namespace pellix::presence

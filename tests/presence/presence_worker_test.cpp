/*
 * Runs a real worker thread against a fake Discord socket and a fake clock. A test reports a
 * context or changes games and tasks, moves the clock, then checks the frames the server received
 * and the status events and log lines the worker produced. Back-off, throttling and pings follow
 * the fake clock, while the wait helpers and the hang test use real time. The order matters: the
 * server usually listens before the worker starts, and a test waits for one effect before it
 * causes the next.
 */
#include "presence/presence_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../core/long_ops_fixture.h"
#include "core/activity.h"
#include "core/instance_registry.h"
#include "core/tasks.h"
#include "fake_discord.h"

namespace pellix::presence {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeDiscord;

// Owns the backend, the state and the worker, and gives the tests short ways to change what the
// worker sees and to wait for what it does.
class PresenceWorkerTest : public ::testing::Test {
  protected:
    ~PresenceWorkerTest() override {
        // The worker must stop before any member goes: its log callback writes to lines, which is
        // declared after worker and so destroyed before it, and its options point into env.
        if (worker) worker->stop();
    }

    // The parent directory must stay the same as the one given to the endpoint in start(), or the
    // worker would look elsewhere.
    fs::path socket() const { return env.dir / "run" / "discord-ipc-0"; }

    // The worker shares the state that report() writes to and the backend that play() changes. An
    // empty application id stands for a build without one.
    void start(std::string application_id = "1234567890") {
        PresenceWorkerOptions options;
        options.state = state;
        options.backend = env.backend;
        options.events = &env.events;
        options.clock = &env.clock;
        options.config = load_presence_config();
        options.config->applicationId = std::move(application_id);
        options.config->confirmedAssets = {"pellix_logo", "modrinth", "fabric"};
        options.endpoint = IpcEndpoint{{env.dir / "run"}, platform::current_user_id()};
        // Real-time limits, kept short so that a silent server cannot hold up a test for long.
        options.timings.handshake = 500ms;
        options.timings.connect = 1000ms;
        options.timings.exchange = 1000ms;
        options.pid = 777;
        options.log = [this](std::string_view line) {
            // The worker calls this while the test may be reading the lines through log_lines(),
            // hence the mutex.
            std::lock_guard lock(lines_mutex);
            lines.emplace_back(line);
        };
        worker = std::make_unique<PresenceWorker>(std::move(options));
    }

    // Each call raises the update signal even if nothing changed; whether that leads to a send is
    // for the worker to decide.
    void report(ViewKind kind, PresenceLocale locale = PresenceLocale::en, Preferences flags = {}) {
        View view;
        view.kind = kind;
        view.locale = locale;
        store_presence_context(*state, view, flags);
    }

    // Moves the fake clock and gives the worker's passes a moment of real time.
    void advance(std::chrono::milliseconds by) {
        env.clock.advance(by);
        std::this_thread::sleep_for(30ms);
    }

    // Moves the clock a tick at a time, for at most 3 s, until `done` holds.
    template <class Done>
    bool advance_until(Done done) {
        // The condition is tried before each tick, so the clock stays put if it already holds and
        // stops moving soon after it comes true.
        for (int i = 0; i < 12 && !done(); ++i)
            advance(250ms);
        return done();
    }

    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const auto& event : env.events.named("discord-presence-status"))
            out.push_back(event.json().get<std::string>());
        return out;
    }
    // The count covers all status events since the test began, not just new ones, so the numbers
    // in a test only go up.
    bool wait_statuses(std::size_t count) const {
        return env.events.wait_for("discord-presence-status", count, 5000ms);
    }
    std::vector<std::string> log_lines() {
        std::lock_guard lock(lines_mutex);
        return lines;
    }
    // Needs at least one activity to have arrived, so wait for it first. The result is null when
    // the last request cleared the presence.
    static json last_activity(const FakeDiscord& discord) {
        return discord.activities().back().payload["args"]["activity"];
    }
    // Waits until the last activity sent has these details.
    static bool wait_details(const FakeDiscord& discord, std::string_view details) {
        return discord.wait_until([&](const std::vector<FakeDiscord::Frame>& frames) {
            // Walks back from the newest frame, skips pings and lets the newest request decide: an
            // older match does not count, and a cleared presence does not match. It uses the list
            // it is given because wait_until() holds the server's mutex.
            for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
                if (it->opcode != 1) continue;
                const json& activity = it->payload["args"]["activity"];
                return activity.is_object() && activity.value("details", "") == details;
            }
            return false;
        });
    }

    void play(std::string_view id, std::string_view name, std::uint64_t started_at) {
        core::RunningGame game;
        game.game =
            core::RunningGameDescription{std::string(id), std::string(name), "1.21.1", "fabric", "0.16.5"};
        game.started_at = started_at;
        // The lock lasts only for this statement, so it is released before activity_changed() is
        // called. An id that is already running is replaced.
        env.backend->running_games.lock()->insert_or_assign(std::string(id), std::move(game));
        env.backend->activity_changed();
    }
    void stop_playing(std::string_view id) {
        env.backend->running_games.lock()->erase(std::string(id));
        env.backend->activity_changed();
    }

    testing::LongOpsBackend env;
    std::shared_ptr<PresenceState> state = presence_state(*env.backend);
    std::unique_ptr<PresenceWorker> worker;
    std::mutex lines_mutex;
    std::vector<std::string> lines;
};

// A listening server is there to be found, yet eight seconds of passes bring no connection.
// Stopping adds no status event either, because the status was disabled all along.
TEST_F(PresenceWorkerTest, DoesNothingUntilTheInterfaceReportsAContext) {
    FakeDiscord discord(socket());
    start();
    for (int i = 0; i < 8; ++i)
        advance(1s);
    EXPECT_EQ(discord.connections(), 0);
    worker->stop();
    EXPECT_TRUE(statuses().empty());
    EXPECT_EQ(read_presence_status(*state), kPresenceDisabled);
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[discord] initialized"});
}

// Without an application id presence is unavailable while it is turned on (and disabled while it is
// off), and no pipe is ever opened.
TEST_F(PresenceWorkerTest, NeverConnectsWithoutAnApplicationId) {
    FakeDiscord discord(socket());
    start("");
    report(ViewKind::home);
    // Four steps of 30 s, each as long as the longest back-off, would be enough for an attempt if
    // one were ever scheduled.
    for (int i = 0; i < 4; ++i)
        advance(30s);
    EXPECT_EQ(discord.connections(), 0);
    ASSERT_TRUE(wait_statuses(1));
    EXPECT_EQ(read_presence_status(*state), kPresenceUnavailable);
    EXPECT_EQ(statuses(), std::vector<std::string>{"unavailable"});
    Preferences off;
    off.enabled = false;
    report(ViewKind::home, PresenceLocale::en, off);
    ASSERT_TRUE(wait_statuses(2));
    EXPECT_EQ(read_presence_status(*state), kPresenceDisabled);
    // Default preferences have presence on, so this turns it back on and the status returns to
    // unavailable.
    report(ViewKind::home);
    ASSERT_TRUE(wait_statuses(3));
    for (int i = 0; i < 4; ++i)
        advance(30s);
    EXPECT_EQ(discord.connections(), 0);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"unavailable", "disabled", "unavailable"}));
}

// Follows one worker through pages, games, a launch, off and on again. Each step waits for its own
// effect, since the later checks look at the last activity or count from a known number.
TEST_F(PresenceWorkerTest, SendsEachContextAndClearsWhenTurnedOff) {
    FakeDiscord discord(socket());
    env.add_instance("plain", "Plain");
    env.add_instance("served", "Served");
    {
        // The catalog is edited in place under its lock, and the block releases the lock before
        // the test goes on.
        auto state_lock = env.backend->state.lock();
        for (core::Instance& instance : state_lock->instance_catalog)
            if (instance.id == "served") instance.last_server = core::LastServer{"mc.example.org:25565", 1};
    }
    env.add_instance("pack", "Fabulously Optimized");
    {
        auto state_lock = env.backend->state.lock();
        for (core::Instance& instance : state_lock->instance_catalog)
            if (instance.id == "pack") instance.provider = "modrinth";
    }
    start();

    report(ViewKind::home);
    ASSERT_TRUE(discord.wait_for_activities(1));
    EXPECT_EQ(last_activity(discord)["details"], "On the home page");
    EXPECT_EQ(discord.frames()[0].payload["client_id"], "1234567890");
    EXPECT_EQ(discord.activities()[0].payload["args"]["pid"], 777);
    // Two events are expected because the worker reports unavailable when presence is first on
    // without a connection, then connected after the handshake.
    ASSERT_TRUE(wait_statuses(2));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"unavailable", "connected"}));

    // Another page goes out once the second since the last send has passed.
    report(ViewKind::library, PresenceLocale::ru);
    ASSERT_TRUE(advance_until([&] { return discord.activities().size() == 2; }));
    EXPECT_EQ(last_activity(discord)["details"], "Управляет экземплярами");

    // A game played: whether or not its instance remembers a server, the server never shows.
    for (const auto& [id, name] : {std::pair{"plain", "Plain"}, std::pair{"served", "Served"}}) {
        // The clock is not moved here: going from a page to a game is a new subject and is sent at
        // once.
        play(id, name, 1'700'000'100);
        ASSERT_TRUE(wait_details(discord, "Играет через Pellix")) << id;
        const json activity = last_activity(discord);
        EXPECT_EQ(activity["state"], std::string(name) + " · Minecraft 1.21.1") << id;
        EXPECT_EQ(activity["timestamps"]["start"], 1'700'000'100) << id;
        EXPECT_EQ(activity["assets"]["small_image"], "fabric") << id;
        // The whole activity is searched as text, so the address would be found in any field, not
        // just in the state line.
        EXPECT_EQ(activity.dump().find("mc.example.org"), std::string::npos) << id;
        stop_playing(id);
        ASSERT_TRUE(wait_details(discord, "Управляет экземплярами")) << "back to the page at once";
    }

    // A pack instance being launched shows its name and its provider's image.
    auto launch = core::start_task(env.backend, "op", "launch", "Pack", "pack", nullptr, core::CancelFlag{},
                                   std::nullopt);
    ASSERT_TRUE(launch.has_value()) << launch.error().message;
    ASSERT_TRUE(wait_details(discord, "Запускает Minecraft"));
    const json launching = last_activity(discord);
    EXPECT_EQ(launching["state"], "Fabulously Optimized");
    EXPECT_EQ(launching["assets"]["small_image"], "modrinth");
    EXPECT_EQ(launching["assets"]["small_text"], "Modrinth");
    core::finish_task(**launch, std::nullopt);
    ASSERT_TRUE(wait_details(discord, "Управляет экземплярами"));

    // Turned off once the last update is done (one in flight would give way without clearing).
    ASSERT_TRUE(discord.wait_answered(static_cast<int>(discord.frames().size())));
    Preferences off;
    off.enabled = false;
    // Counted here because the number of activities so far depends on all the steps above. The
    // clearing request makes it one more, the page sent after turning presence on again two more.
    const std::size_t before_off = discord.activities().size();
    report(ViewKind::library, PresenceLocale::ru, off);
    ASSERT_TRUE(discord.wait_for_activities(before_off + 1));
    EXPECT_TRUE(last_activity(discord).is_null()) << "turning presence off clears it";
    ASSERT_TRUE(wait_statuses(3));
    EXPECT_EQ(statuses().back(), "disabled");

    // Turning it on again needs no back-off: the first attempt gives way to the pending preference
    // change, the next tick connects.
    report(ViewKind::home);
    advance(250ms);
    // A second connection shows that turning presence off also closed the first.
    ASSERT_TRUE(discord.wait_for_connections(2));
    ASSERT_TRUE(wait_statuses(5));
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{"unavailable", "connected", "disabled", "unavailable", "connected"}));
    ASSERT_TRUE(discord.wait_for_activities(before_off + 2));
    EXPECT_EQ(last_activity(discord)["details"], "On the home page");
}

TEST_F(PresenceWorkerTest, TriesNoMoreOftenThanTheBackOffAllowsAndConnectsWhenDiscordAnswers) {
    // A client that closes every connection at once, so that each attempt can be counted.
    FakeDiscord discord(socket(), [](const FakeDiscord::Frame&) { return FakeDiscord::Answer{"", true}; });
    start();
    report(ViewKind::home);
    ASSERT_TRUE(discord.wait_for_connections(1));
    int attempts = 1;
    // The gaps double from 2 s and stop at 30 s. Each is checked from both sides: for 2 s there is
    // no new connection at 1.75 s and one at 2 s. Waiting for the connection also keeps the next
    // gap from starting before the attempt is made.
    for (const auto gap : {2s, 4s, 8s, 16s, 30s, 30s}) {
        advance(gap - 250ms);
        EXPECT_EQ(discord.connections(), attempts) << "too early after a gap of " << gap.count() << " s";
        advance(250ms);
        ASSERT_TRUE(discord.wait_for_connections(++attempts)) << "no attempt after " << gap.count() << " s";
    }
    // Seven failed attempts leave a single event, since a status that stays the same is not sent
    // again.
    EXPECT_EQ(statuses(), std::vector<std::string>{"unavailable"});

    discord.set_script(FakeDiscord::discord);
    // The last gap has reached its ceiling, so a full 30 s must pass before the next attempt meets
    // the new script.
    advance(30s);
    ASSERT_TRUE(discord.wait_for_activities(1)) << "the activity goes out in the pass that connects";
    ASSERT_TRUE(wait_statuses(2));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"unavailable", "connected"}));
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"[discord] initialized", "[discord] Unavailable",
                                                     "[discord] Connected"}));
}

// The worker learns of the lost connection when it next has something to send, so a new page is
// reported after the server stops. That page must then go out on the new connection.
TEST_F(PresenceWorkerTest, ReconnectsAfterDiscordRestarts) {
    auto discord = std::make_unique<FakeDiscord>(socket());
    start();
    report(ViewKind::home);
    ASSERT_TRUE(discord->wait_for_activities(1));
    // An explicit stop() matters for the replacement below: the new server is built before the old
    // one is destroyed, and a destructor that still had work to do would remove the new socket
    // file.
    discord->stop();

    report(ViewKind::discover);
    // The third status is the failed update. Moving the clock lets the second between two pages
    // pass, so that the update is tried at all.
    ASSERT_TRUE(advance_until([&] { return statuses().size() == 3; }));
    EXPECT_EQ(statuses().back(), "unavailable");
    const auto logged = log_lines();
    EXPECT_NE(std::ranges::find(logged, "[discord] update failed; reconnect scheduled"), logged.end());

    discord = std::make_unique<FakeDiscord>(socket());
    // 1.75 s plus 0.25 s makes the 2 s of the first back-off, with no attempt allowed before the
    // end.
    advance(1750ms);
    EXPECT_EQ(discord->connections(), 0) << "the back-off of 2 s holds";
    advance(250ms);
    ASSERT_TRUE(discord->wait_for_activities(1));
    EXPECT_EQ(last_activity(*discord)["details"], "Browsing projects");
    ASSERT_TRUE(wait_statuses(4));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"unavailable", "connected", "unavailable", "connected"}));
}

TEST_F(PresenceWorkerTest, DropsAConnectionThatAnswersWithAnOversizedOrMalformedFrame) {
    // The first connection's reply announces 1 GiB, the second's is no JSON.
    FakeDiscord discord(socket(), [](const FakeDiscord::Frame& frame) {
        // The handshake is answered as usual, so each connection counts as connected before its
        // first activity reply breaks it.
        if (frame.opcode != 1) return FakeDiscord::discord(frame);
        return FakeDiscord::Answer{frame.connection == 1 ? FakeDiscord::raw_frame(1, 1u << 30, "")
                                                         : FakeDiscord::raw_frame(1, 3, "{{{")};
    });
    start();
    report(ViewKind::home);
    ASSERT_TRUE(wait_statuses(3));
    // The first back-off of 2 s passes and the second connection is made; it fails the same way,
    // which gives statuses four and five.
    advance(2s);
    ASSERT_TRUE(wait_statuses(5));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"unavailable", "connected", "unavailable", "connected",
                                                    "unavailable"}));
    EXPECT_EQ(std::ranges::count(log_lines(), "[discord] update failed; reconnect scheduled"), 2);
    EXPECT_EQ(discord.connections(), 2);
}

// Ten reports of the same page take 10 s and bring one activity. The clock then runs on to 15 s
// and 30 s, where the two pings are due.
TEST_F(PresenceWorkerTest, SendsAnUnchangedActivityOnceAndKeepsTheConnectionAlive) {
    FakeDiscord discord(socket());
    start();
    report(ViewKind::settings);
    ASSERT_TRUE(discord.wait_for_activities(1));
    for (int i = 0; i < 10; ++i) {
        report(ViewKind::settings);
        advance(1s);
    }
    EXPECT_EQ(discord.activities().size(), 1u);
    advance(5s);
    ASSERT_TRUE(discord.wait_until([](const auto& frames) { return frames.back().opcode == 3; }))
        << "a ping 15 s after connecting";
    // This takes the server's mutex through frames(), so it must not be called inside a
    // wait_until() predicate; the last wait counts in the list it is given instead.
    const auto pings = [&] {
        std::size_t n = 0;
        for (const auto& frame : discord.frames())
            n += frame.opcode == 3;
        return n;
    };
    // At 29 s there is still one ping; the next second makes 30 s and brings the second.
    advance(14s);
    EXPECT_EQ(pings(), 1u);
    advance(1s);
    ASSERT_TRUE(discord.wait_until([](const auto& frames) {
        return std::ranges::count_if(frames, [](const auto& f) { return f.opcode == 3; }) == 2;
    }));
}

TEST_F(PresenceWorkerTest, ClearsThePresenceAtExit) {
    FakeDiscord discord(socket());
    start();
    report(ViewKind::home);
    // Once the reply is out, the update is done: the exit cannot abandon it any more.
    ASSERT_TRUE(discord.wait_answered(2));
    worker->stop();
    // Read without waiting: by the time stop() returns, the clearing request must already have
    // reached the server.
    ASSERT_EQ(discord.activities().size(), 2u);
    EXPECT_TRUE(last_activity(discord).is_null());
    EXPECT_EQ(statuses(), (std::vector<std::string>{"unavailable", "connected", "disabled"}));
}

TEST_F(PresenceWorkerTest, StopsAtOnceWhileDiscordHangsInTheHandshake) {
    // An empty answer without close keeps the connection open and silent, so the worker waits for
    // a READY that does not come.
    FakeDiscord silent(socket(), [](const FakeDiscord::Frame&) { return FakeDiscord::Answer{}; });
    start();
    report(ViewKind::home);
    // Waiting for the handshake frame makes sure that stop() is called while the worker is in the
    // handshake, not before it connects.
    ASSERT_TRUE(silent.wait_until([](const auto& frames) { return !frames.empty(); }));
    const auto started = std::chrono::steady_clock::now();
    worker->stop();
    // The limit lies below the 500 ms handshake timeout set in start(), so waiting that timeout
    // out would fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 300ms)
        << "the handshake is abandoned, not waited out";
    EXPECT_EQ(statuses(), (std::vector<std::string>{"unavailable", "disabled"}));
}

// Calls the send rule directly with made-up times, with no worker or server.
TEST(PresenceThrottle, SendsNewSubjectsAtOnceAndProgressAtMostEvery5s) {
    using K = ActivityKind;
    const core::Clock::time_point t0{std::chrono::hours(1)};
    struct Case {
        const char* name;
        K last_kind;
        std::string last_key;
        K kind;
        std::string key;
        json activity;
        // Time since the last send; negative when the clock went back.
        core::Clock::duration since;
        bool send;
    };
    const json a = {{"details", "a"}};
    const json b = {{"details", "b"}};
    // The last activity sent is a in every case, so a candidate a is unchanged and b is new. Pages
    // have an empty key and wait 1 s, while progress under the same task key waits 5 s, even from
    // downloading to installing. A different key, a changed launch or a game goes out at once. A
    // negative time counts as too soon.
    const std::vector<Case> cases = {
        {"unchanged", K::home, "", K::home, "", a, 60s, false},
        {"unchanged game", K::playing, "i", K::playing, "i", a, 60s, false},
        {"page after 1 s", K::home, "", K::library, "", b, 1s, true},
        {"page too soon", K::home, "", K::library, "", b, 999ms, false},
        {"progress too soon", K::downloading, "t", K::downloading, "t", b, 4s, false},
        {"progress after 5 s", K::downloading, "t", K::installing, "t", b, 5s, true},
        {"another task", K::downloading, "t", K::downloading, "u", b, 0s, true},
        {"page to task", K::home, "", K::updating, "t", b, 0s, true},
        {"launch changed", K::launching, "t", K::launching, "t", b, 0s, true},
        {"to playing", K::launching, "t", K::playing, "i", b, 0s, true},
        {"clock went back", K::home, "", K::library, "", b, -5s, false},
    };
    for (const Case& test : cases) {
        // Both structs take key, activity and kind in that order, unlike Case, where the kind
        // comes before the key.
        const std::optional<SentActivity> last = SentActivity{test.last_key, a, test.last_kind, t0};
        const BuiltActivity candidate{test.key, test.activity, test.kind};
        EXPECT_EQ(should_send_activity(last, candidate, t0 + test.since), test.send) << test.name;
    }
    // With nothing sent before, there is nothing to compare with or wait for.
    EXPECT_TRUE(should_send_activity(std::nullopt, BuiltActivity{"", a, K::home}, t0));
}

}  // namespace
}  // namespace pellix::presence

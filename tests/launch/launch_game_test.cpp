#include "launch/launch_game.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "accounts/account_use.h"
#include "accounts/elyby.h"
#include "core/hash.h"
#include "core/instance_registry.h"
#include "core/store.h"
#include "core/tasks.h"
#include "fake_game.h"
#include "game/prepare.h"
#include "game/prepared.h"
#include "java/java_trust.h"
#include "launch/supervision.h"
#include "net/shared_clients.h"
#include "support/fixed_wall_clock.h"
#include "support/memory_credential_store.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"
#include "support/test_network.h"
#include "support/zip_writer.h"

namespace pellix::launch {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Strings = std::vector<std::string>;

// How long a test waits (in real time) for the fake game to end.
constexpr std::chrono::seconds kGameWait{60};

// The username is derived from the id, so "a" becomes "Player_a", and a test can tell from the
// game's arguments which account was used. The id is copied because it is read twice. Leaving out
// last_used keeps it absent, which is different from storing 0 even though the choice ranks both
// alike.
core::Account account(std::string id, std::string provider, std::optional<std::uint64_t> last_used = {}) {
    core::Account record;
    record.id = id;
    record.provider = std::move(provider);
    record.uuid = "0123456789abcdef0123456789abcdef";
    record.username = "Player_" + id;
    record.status = "local";
    record.last_used = last_used;
    return record;
}

// The order is the instance's own account, then the active one, then the highest last_used. A
// named id that is on the removed list falls through to the next step, while one that is unknown
// altogether is an error: own "b" with removed {"b"} gives the active "a", but own "x" with only
// "a" stored gives "Selected account does not exist".
TEST(ChooseLaunchAccount, InstanceThenActiveThenMostRecent) {
    struct Case {
        std::string_view name;
        std::optional<std::string> own;
        std::optional<std::string> active;
        Strings removed;
        std::vector<core::Account> accounts;
        std::string chosen;  // empty: an error with `message`
        std::string_view message;
    };
    // Ties and absent times fix the comparison. With both accounts at 100 the later entry "b"
    // wins, so an equal time must replace the current best. With "a" at 1 and "b" without a time,
    // "b" counts as 0 and "a" stays ahead.
    const std::vector<Case> cases{
        {"own account", "b", "a", {}, {account("a", "local"), account("b", "local")}, "b", ""},
        {"removed own account falls back to the active one",
         "b",
         "a",
         {"b"},
         {account("a", "local"), account("b", "local")},
         "a",
         ""},
        {"active account", {}, "a", {}, {account("b", "local", 9), account("a", "local")}, "a", ""},
        {"most recently used", {}, {}, {}, {account("a", "local", 200), account("b", "local", 100)}, "a", ""},
        {"most recently used, later in the list",
         {},
         {},
         {},
         {account("a", "local", 100), account("b", "local", 200)},
         "b",
         ""},
        {"tie goes to the later one",
         {},
         {},
         {},
         {account("a", "local", 100), account("b", "local", 100)},
         "b",
         ""},
        {"absent last use counts as 0",
         {},
         {},
         {},
         {account("a", "local", 1), account("b", "local")},
         "a",
         ""},
        {"named account missing",
         "x",
         {},
         {},
         {account("a", "local")},
         "",
         "Selected account does not exist"},
        {"active account missing",
         {},
         "x",
         {},
         {account("a", "local")},
         "",
         "Selected account does not exist"},
        {"no accounts", {}, {}, {}, {}, "", "Select an account before playing"},
    };
    for (const Case& c : cases) {
        // A new store for each case keeps the removed list and the active account of one row from
        // leaking into the next.
        core::Store store;
        store.accounts = c.accounts;
        store.removed_accounts = c.removed;
        store.settings.active_account = c.active;
        core::Instance instance;
        instance.overrides.account = c.own;
        const auto chosen = choose_launch_account(store, instance);
        // An empty expected id marks a refusal. Both refusals share the code "account_required",
        // so only the message tells a missing account from having none to choose.
        if (c.chosen.empty()) {
            ASSERT_FALSE(chosen.has_value()) << c.name;
            EXPECT_EQ(chosen.error().code, "account_required") << c.name;
            EXPECT_EQ(chosen.error().message, c.message) << c.name;
        } else {
            ASSERT_TRUE(chosen.has_value()) << c.name << ": " << chosen.error().message;
            EXPECT_EQ(chosen->id, c.chosen) << c.name;
        }
    }
}

// A release is accepted only with a 64-digit hexadecimal SHA-256 under "checksums" and a download
// URL that is a string. The digest is checked first in the sense that its rows fail with the
// digest message although their URL is just "u".
TEST(AuthAgentRelease, DigestAndUrlAreRequired) {
    const fs::path data = "/data";
    const std::string lower(64, 'a');
    // Six letters and 58 zeros make the 64 characters a SHA-256 needs, here in upper case. The
    // refused rows use 63 characters, and 64 characters ending in "g", so length and alphabet are
    // tested apart.
    const std::string upper = "ABCDEF" + std::string(58, '0');
    struct Case {
        json document;
        std::string_view message;  // empty: accepted
    };
    const std::array<Case, 8> cases{{
        {{{"checksums", {{"sha256", lower}}}, {"download_url", "https://x/a.jar"}, {"size", 12}}, ""},
        {{{"checksums", {{"sha256", upper}}}, {"download_url", "https://x/a.jar"}}, ""},
        {{{"checksums", {{"sha256", lower.substr(1)}}}, {"download_url", "u"}}, "Publisher SHA-256 missing"},
        {{{"checksums", {{"sha256", lower.substr(1) + "g"}}}, {"download_url", "u"}},
         "Publisher SHA-256 missing"},
        {{{"checksums", {{"sha1", lower}}}, {"download_url", "u"}}, "Publisher SHA-256 missing"},
        {{{"sha256", lower}, {"download_url", "u"}}, "Publisher SHA-256 missing"},
        {{{"checksums", {{"sha256", lower}}}}, "Publisher download URL missing"},
        {{{"checksums", {{"sha256", lower}}}, {"download_url", 7}}, "Publisher download URL missing"},
    }};
    for (const Case& c : cases) {
        const auto release = read_auth_agent_release(c.document, data);
        if (c.message.empty()) {
            ASSERT_TRUE(release.has_value()) << c.document.dump();
            // The digest is compared in the case the publisher wrote it, and it becomes part of
            // the jar's file name. An upper-case digest therefore gives an upper-case name, and
            // normalising it would move the cached jar to another path.
            const std::string digest = c.document["checksums"]["sha256"];
            EXPECT_EQ(release->sha256, digest);
            EXPECT_EQ(release->jar, data / "cache/authlib" / ("authlib-injector-" + digest + ".jar"));
            EXPECT_EQ(release->url, "https://x/a.jar");
        } else {
            ASSERT_FALSE(release.has_value()) << c.document.dump();
            EXPECT_EQ(release.error().code, "auth_agent");
            EXPECT_EQ(release.error().message, c.message);
        }
    }
    const json sized = {{"checksums", {{"sha256", lower}}}, {"download_url", "u"}, {"size", 12}};
    EXPECT_EQ(read_auth_agent_release(sized, data)->size, 12u);
    // The size is optional, so a negative, fractional or textual value is dropped and the release
    // itself is still accepted. Reading ->size relies on that acceptance.
    for (const json& size : {json(-1), json(1.5), json("12")}) {
        json document = sized;
        document["size"] = size;
        EXPECT_FALSE(read_auth_agent_release(document, data)->size.has_value()) << size.dump();
    }
}

// A local account has no session, so the token is the fixed text "0" and the Xbox and client ids
// stay empty. The launch test below finds the same values in the game's arguments as "ARG 0" and
// "ARG legacy".
TEST(LocalLaunchAuth, NameUuidTokenZeroLegacy) {
    const auto auth = local_launch_auth(account("a", "local"));
    EXPECT_EQ(auth.player_name, "Player_a");
    EXPECT_EQ(auth.profile_uuid, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(auth.access_token.view(), "0");
    EXPECT_EQ(auth.user_type, "legacy");
    EXPECT_TRUE(auth.xbox_user_id.empty());
    EXPECT_TRUE(auth.client_id.empty());
}

// The ${...} placeholders are filled in by the launch, not here. With the account "local-1", for
// example, ${auth_player_name} reaches the game as "Player_local-1". Each value follows its own
// flag as a separate argument, which is why the tests look for the two on separate output lines.
json fake_game_metadata() {
    return json::parse(R"({"id": "1.20.4", "mainClass": "FakeGame", "arguments": {
        "jvm": ["-Djava.library.path=${natives_directory}", "-cp", "${classpath}"],
        "game": ["--username", "${auth_player_name}", "--uuid", "${auth_uuid}",
                 "--accessToken", "${auth_access_token}", "--userType", "${user_type}",
                 "--gameDir", "${game_directory}", "--version", "${version_name}"]}})");
}

// A backend with network clients on a test network that maps no host, so any request fails.
class LaunchGame : public ::testing::Test {
  protected:
    void SetUp() override { fresh_backend(); }
    // The backend can be null here when its creation failed in SetUp, since TearDown still runs
    // after a fatal failure there.
    void TearDown() override {
        if (backend) end_game_supervision(*backend);
    }

    // A new backend over a new data folder, with one local account and a saved instance. The games
    // the one before started are no longer watched.
    void fresh_backend() {
        // Supervision of the old backend has to end before the pointer is replaced, because
        // afterwards nothing here could reach it.
        if (backend) end_game_supervision(*backend);
        // The counter gives each backend its own folder, data1, data2 and so on, so files left by
        // an earlier case cannot satisfy or spoil a later one.
        data = dir / ("data" + std::to_string(++generation));
        // The hooks belong to the fixture and outlive a backend, so they are reset here. Otherwise
        // an error or a cancel arranged for one case would also hit the next. The recorded events
        // are not cleared.
        prepare_calls = 0;
        on_prepare = nullptr;
        prepare_error.reset();
        core::BackendOptions backend_options;
        backend_options.data_dir = data;
        backend_options.wall_clock = &wall_clock;
        backend_options.events = &events;
        backend_options.credential_store = &credentials;
        // The clients must be put into the options before these are moved into Backend::create.
        net::use_http_clients(backend_options, network);
        auto created = core::Backend::create(std::move(backend_options));
        ASSERT_TRUE(created.has_value()) << created.error().message;
        backend = *created;

        // The record is saved and then loaded again, so the tests launch what the store returns
        // rather than the value built here.
        core::Instance record = core::instance_defaults(wall_clock);
        record.id = "game";
        record.name = "Fake Game";
        record.minecraft = "1.20.4";
        record.status = "ready";
        ASSERT_TRUE(core::save_instance(*backend, record).has_value());
        instance = *core::load_instance(*backend, "game");
        {
            // The guard lives only in this block, so the state is unlocked again before a test
            // starts a launch, which reads and updates the same state. The limits 128 and 256
            // later show up as -Xms128M and -Xmx256M.
            auto state = backend->state.lock();
            state->accounts = {account("local-1", "local")};
            state->settings.active_account = "local-1";
            state->settings.min_memory = 128;
            state->settings.max_memory = 256;
        }
        // Stands in for the real preparation and returns a result without touching the network or
        // the disk. The lambda captures the fixture, so a test can change the hooks after this
        // point and still affect the next launch.
        options.prepare =
            [this](core::Backend&, const core::Instance&,
                   const std::shared_ptr<core::OperationContext>& context) -> core::Result<game::Prepared> {
            // The count is raised before anything can fail, so it tells whether the launch reached
            // preparation at all. The on_prepare hook runs before the error check, which lets a
            // test change the disk or set the cancel flag in the middle of a launch.
            ++prepare_calls;
            if (on_prepare) on_prepare(*context);
            if (prepare_error) return std::unexpected(*prepare_error);
            game::Prepared prepared;
            prepared.platform = "linux";
            prepared.metadata = fake_game_metadata();
            // The class path is a folder of compiled classes rather than a jar, so no archive has
            // to be built for most tests.
            prepared.classpath = {testing::fake_game_classes().string()};
            prepared.natives = (data / "instances/game/natives").string();
            prepared.assets = (data / "cache/assets").string();
            prepared.asset_index = "17";
            prepared.java_major = 17;
            return prepared;
        };
        // The search sees just the folder that holds the java found on PATH, with no Java home and
        // no extra roots, so other runtimes on the machine do not influence the result. PATH
        // entries are folders, hence parent_path().
        options.java_search = java::JavaSearchEnvironment{
            .java_home = std::nullopt, .path = fs::path(java_path).parent_path().string(), .roots = {}};
    }

    std::shared_ptr<core::OperationContext> task() {
        // Each launch needs its own task context with a new cancel flag. The task is tied to the
        // instance id "game" and reports to the recording sink.
        auto context = core::start_task(backend, "launch-game", "launch", "Fake Game", "game", &events,
                                        core::CancelFlag());
        // EXPECT is used because the fatal ASSERT macros only work in functions that return void.
        EXPECT_TRUE(context.has_value()) << context.error().message;
        return *context;
    }

    core::Result<std::uint32_t> launch(const std::shared_ptr<core::OperationContext>& context) {
        // Passes the fixture's in-memory instance. A test can alter that member, as the 1.6.4 case
        // does, without saving it first.
        return launch_game(backend, instance, context, &events, options);
    }

    // Flattens the batches into one list in the order they were recorded. A line may be in any
    // batch, so tests search the whole list instead of relying on where a batch was cut.
    Strings output_lines() const {
        Strings lines;
        for (const auto& batch : events.named("process-output-batch")) {
            // The parsed payload is kept in a named variable because the loop below refers into
            // it. Ranging over an element of the temporary would leave the reference dangling
            // before C++23.
            const json payload = batch.json();
            for (const auto& line : payload["lines"])
                lines.push_back(line.get<std::string>());
        }
        return lines;
    }

    bool account_use_empty() { return accounts::account_state(*backend).account_use.lock()->empty(); }
    bool nothing_running() { return backend->running_games.lock()->empty(); }

    testing::TempDir dir;
    int generation = 0;
    fs::path data;
    testing::FixedWallClock wall_clock{1'700'000'000};
    testing::RecordingEventSink events;
    std::shared_ptr<testing::TestNetwork> network = std::make_shared<testing::TestNetwork>();
    testing::MemoryCredentialStore credentials;
    // The Ely.by services and the agent's download service; started by the tests that use them.
    testing::TestHttpsServer services{
        {"authserver.ely.by", "skinsystem.ely.by", "authlib-injector.yushi.moe"}};
    std::shared_ptr<core::Backend> backend;  // after the servers: its clients close first
    core::Instance instance;
    // value() throws when no java is on PATH, so the fixture then fails while it is being
    // constructed. The options set up in fresh_backend() read this path.
    std::string java_path = testing::find_on_path("java").value().string();
    int prepare_calls = 0;
    std::function<void(core::OperationContext&)> on_prepare;
    std::optional<core::BackendError> prepare_error;
    // Declared after what its workers use.
    core::Runtime runtime;
    // The options refer to the runtime above, so it has to be declared first.
    LaunchGameOptions options{.runtime = runtime};
};

// Follows one successful launch through its two stages. The first checks read what the launch has
// recorded by the time it returns: the process table, the task, the instance status and the
// account's last use. The rest wait for the exit and read what the game printed.
TEST_F(LaunchGame, LocalAccountStartsTheGameAndItsOutputReachesTheEventSink) {
    const auto context = task();
    const auto pid = launch(context);
    ASSERT_TRUE(pid.has_value()) << pid.error().message;
    EXPECT_EQ(prepare_calls, 1);
    EXPECT_TRUE(account_use_empty());  // the launch's use is given back once it returned
    {
        // The block releases the table's lock before the test goes on, so the supervision can
        // reach the table when the game ends.
        auto running = backend->running_games.lock();
        ASSERT_TRUE(running->contains("game"));
        EXPECT_EQ(running->at("game").pid, *pid);
        EXPECT_EQ(running->at("game").account_id, "local-1");
    }
    const auto record = core::find_task(*backend, context->task_id);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->stage, "running");
    // The running task carries the process id as text in its current_file field.
    EXPECT_EQ(record->current_file, std::to_string(*pid));
    EXPECT_EQ(core::load_instance(*backend, "game")->status, "running");
    EXPECT_EQ(core::current_settings(*backend).active_account, "local-1");
    // The value is the fixture's fixed wall clock, so the use time is the backend's clock and not
    // the system's.
    EXPECT_EQ(backend->state.lock()->accounts.front().last_used, 1'700'000'000u);

    ASSERT_TRUE(events.wait_for("process-exited", 1, kGameWait));
    const Strings lines = output_lines();
    // The game prints what it received with a prefix: "JVM " for virtual machine options, "ARG "
    // for its own arguments and "CWD " for the working folder. Whole lines are compared, so "ARG
    // 0" does not match a longer argument that contains a 0.
    const auto has = [&](std::string_view line) { return std::ranges::find(lines, line) != lines.end(); };
    EXPECT_TRUE(has("READY"));
    EXPECT_TRUE(has("JVM -Xms128M"));
    EXPECT_TRUE(has("JVM -Xmx256M"));
    EXPECT_TRUE(has("ARG --username"));
    EXPECT_TRUE(has("ARG Player_local-1"));
    EXPECT_TRUE(has("ARG --accessToken"));
    EXPECT_TRUE(has("ARG 0"));
    EXPECT_TRUE(has("ARG legacy"));
    // The folder is resolved first because a process reports its working folder with symbolic
    // links resolved, and the temporary folder may lie behind one.
    EXPECT_TRUE(has("CWD " + fs::canonical(data / "instances/game").string()));
    EXPECT_EQ(core::load_instance(*backend, "game")->status, "ready");
}

// Each row breaks one precondition at a different point of the launch and expects the same
// aftermath: the account's use given back, no process, the instance still "ready" and no logs
// folder. The error code shows which step refused.
TEST_F(LaunchGame, FailuresBeforeTheStartLeaveNoUseNoProcessAndNoSave) {
    struct Case {
        std::string_view name;
        std::function<void()> arrange;
        std::string_view code;
    };
    // The lambdas capture by reference and read the backend member when called, so they act on the
    // backend that the loop has just made and not on the one from SetUp.
    const std::vector<Case> cases{
        {"no account",
         [&] {
             // The active id is cleared along with the list. Left in place it would name a missing
             // account, which is a different refusal from having no account.
             auto state = backend->state.lock();
             state->accounts.clear();
             state->settings.active_account.reset();
         },
         "account_required"},
        {"unknown provider", [&] { backend->state.lock()->accounts.front().provider = "mojang"; }, "account"},
        {"no preparation step", [&] { options.prepare = nullptr; }, "unavailable"},
        {"preparation fails", [&] { prepare_error = core::BackendError("minecraft_version", "nope"); },
         "minecraft_version"},
        {"cancel during preparation",
         [&] { on_prepare = [](core::OperationContext& context) { context.cancel_flag.set(); }; },
         "cancelled"},
        {"no Java of the version's major", [&] { options.java_search.path = (dir / "nothing").string(); },
         "java_missing"},
        {"custom Java not approved", [&] { backend->state.lock()->settings.java_path = java_path; },
         "java_consent"},
        {"refused user argument",
         [&] {
             // The option would replace the class path built by the launch. It is refused as a
             // user argument, so the code is "arguments" and no process is started.
             backend->state.lock()->settings.jvm_args = {"-cp", "/elsewhere"};
         },
         "arguments"},
    };
    for (const Case& c : cases) {
        // Must come before arrange(), since it resets the hooks and options that the arrangement
        // sets.
        fresh_backend();
        c.arrange();
        {
            auto state = backend->state.lock();
            // Without this the row with no matching Java would try to fetch a runtime instead of
            // ending in "java_missing".
            state->settings.automatic_java = false;  // no download of a runtime
        }
        const auto result = launch(task());
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().code, c.code) << c.name << ": " << result.error().message;
        EXPECT_TRUE(account_use_empty()) << c.name;
        EXPECT_TRUE(nothing_running()) << c.name;
        EXPECT_EQ(core::load_instance(*backend, "game")->status, "ready") << c.name;
        EXPECT_FALSE(fs::exists(data / "instances/game/logs")) << c.name;
    }
}

// A removal already in progress blocks a new launch. The refusal comes before the launch registers
// its own use, so it must not give one back either.
TEST_F(LaunchGame, AccountBeingRemovedIsRefusedAndItsEntryLeftAlone) {
    accounts::account_state(*backend).account_use.lock()->insert_or_assign(
        "local-1", accounts::AccountUse{.launches = 0, .removing = true});
    const auto result = launch(task());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "account_removing");
    EXPECT_EQ(result.error().message, "The selected account is being removed");
    // The whole entry is compared. A launch that counted itself, cleared the flag or erased the
    // entry on its way out would disturb the removal that owns it.
    EXPECT_EQ(accounts::account_state(*backend).account_use.lock()->at("local-1"),
              (accounts::AccountUse{.launches = 0, .removing = true}));
    // Zero calls show that the refusal happens before any preparation work.
    EXPECT_EQ(prepare_calls, 0);
}

TEST_F(LaunchGame, ARaisedMaximumIsAnnouncedBeforeTheCommandLine) {
    // A maximum below the floor is raised to it.
    {
        auto state = backend->state.lock();
        // With a requested maximum of 100 and a floor of 256, the launch uses 256 and says so
        // once. The minimum of 128 still fits below the raised maximum.
        state->settings.max_memory = 100;
        state->settings.min_memory = 128;
    }
    const auto pid = launch(task());
    ASSERT_TRUE(pid.has_value()) << pid.error().message;
    const auto adjusted = events.named("memory-adjusted");
    ASSERT_EQ(adjusted.size(), 1u);
    // The payload is compared as text, so the names, their order and the spacing are all part of
    // the expectation. Its 256 must agree with the -Xmx256M checked below.
    EXPECT_EQ(adjusted.front().payload, R"({"instance_id":"game","max_memory":256})");
    ASSERT_TRUE(events.wait_for("process-exited", 1, kGameWait));
    const Strings lines = output_lines();
    EXPECT_NE(std::ranges::find(lines, "JVM -Xmx256M"), lines.end());
}

// Processes whose working folder is `folder`.
std::vector<int> processes_in(const fs::path& folder) {
    // Reads Linux's /proc, where each numeric folder is a process and its cwd link points to the
    // working folder. The folder passed in must be canonical, because the link's target is already
    // resolved and the two are compared as paths.
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // The empty check is needed because all_of is true for an empty range. Other names, such
        // as "self", are skipped so that stoi sees digits only.
        if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
        std::error_code error;
        // A process may end during the scan, or its link may be unreadable for this user. The
        // error code turns both into a skipped entry instead of an exception.
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", error);
        if (!error && cwd == folder) found.push_back(std::stoi(name));
    }
    return found;
}

// Covers the point where the process already exists but the launch cannot be recorded. The launch
// must then undo the start and return the save's own error.
TEST_F(LaunchGame, AFailedSaveAfterTheStartEndsTheGameAndReportsTheSaveError) {
    // The empty process list below shows that the launch ended the game only if the game would not
    // have quit by itself, so it is passed --wait.
    backend->state.lock()->settings.game_args = {"--wait"};
    const fs::path folder = fs::canonical(data / "instances/game");
    // The disk refuses settings.json once the game has started: a folder stands in its place.
    on_prepare = [&](core::OperationContext&) {
        // The file is removed first because a folder cannot be created over it. Doing this during
        // preparation leaves the fixture's own setup unaffected and comes before the save that
        // follows the start.
        fs::remove(data / "settings.json");
        fs::create_directory(data / "settings.json");
    };
    const auto result = launch(task());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Unsafe filesystem path or link");
    EXPECT_TRUE(nothing_running());
    EXPECT_TRUE(account_use_empty());
    // The game was ended before the launch returned, and the instance marked "failed".
    EXPECT_TRUE(processes_in(folder).empty());
    // Marking the instance still works while settings.json is blocked. The status differs from the
    // "ready" that failures before the start leave behind.
    EXPECT_EQ(core::load_instance(*backend, "game")->status, "failed");
}

TEST_F(LaunchGame, APreparedInstanceLaunchesThroughTheStoredReceiptWithoutRequests) {
    // What a finished preparation leaves: the game jar in the cache, the natives folder, and a
    // runtime.json whose receipts prove them.
    std::vector<testing::ZipEntry> entries;
    // The class files are stored at the root of the jar under their bare names, where the JVM
    // looks for a main class without a package such as FakeGame.
    for (const auto& entry : fs::directory_iterator(testing::fake_game_classes()))
        entries.push_back(
            {.name = entry.path().filename().string(), .data = testing::read_file(entry.path())});
    fs::create_directories(data / "cache/libraries/fake");
    const fs::path jar = testing::write_zip(data / "cache/libraries/fake/fake-game.jar", entries);
    const fs::path folder = data / "instances/game";
    fs::create_directories(folder / "natives");
    game::Prepared prepared;
    prepared.platform = platform::current_os_facts().name;
    prepared.metadata = fake_game_metadata();
    prepared.classpath = {jar.string()};
    prepared.natives = (folder / "natives").string();
    prepared.assets = (data / "cache/assets").string();
    prepared.asset_index = "17";
    prepared.java_major = 17;
    // One digest for the one class path entry, taken after the jar was written. Changing the jar
    // after this line would make the stored receipt stale.
    prepared.integrity = {game::hash_file_sha256(jar, nullptr).value()};
    ASSERT_TRUE(game::write_prepared(folder / "runtime.json", prepared).has_value());
    // The text is read before the launch and compared after it, so even a rewrite with different
    // formatting would be noticed.
    const std::string stored = testing::read_file(folder / "runtime.json");

    // The real preparation of the version files (the pack check belongs to the modpack module).
    options.prepare = [this](core::Backend& owner, const core::Instance& record,
                             const std::shared_ptr<core::OperationContext>& context) {
        return game::prepare_version(owner, record, context, false,
                                     game::PreparationServices{.downloads = {.runtime = runtime}});
    };
    const auto pid = launch(task());
    ASSERT_TRUE(pid.has_value()) << pid.error().code << ": " << pid.error().message;
    ASSERT_TRUE(events.wait_for("process-exited", 1, kGameWait));
    const Strings lines = output_lines();
    EXPECT_NE(std::ranges::find(lines, "READY"), lines.end());
    EXPECT_NE(std::ranges::find(lines, "JVM -Djava.library.path=" + (folder / "natives").string()),
              lines.end());
    EXPECT_EQ(testing::read_file(folder / "runtime.json"), stored);  // reused, not rebuilt
    // No host is mapped here, so an attempted request would be listed as refused. An empty list
    // means that none was tried.
    EXPECT_TRUE(network->refused().empty());
}

TEST_F(LaunchGame, ApprovedCustomJavaIsStartedFromTheCheckedFile) {
    // The same resolved path is used for the setting and for the approval. An approval stored
    // under an unresolved spelling could miss the path that the launch looks up.
    const fs::path canonical = fs::canonical(java_path);
    backend->state.lock()->settings.java_path = canonical.string();
    java::BackendTrustStore trust(*backend);
    // The digest is computed from the opened file and not by opening the path again, so it
    // describes exactly the file that was opened.
    const auto file = java::open_java_executable(canonical);
    ASSERT_TRUE(file.has_value());
    const auto digest = core::hash_file(file->get(), "sha256");
    ASSERT_TRUE(digest.has_value());
    // The approval pairs the path with the digest and has to be stored before the launch. Without
    // it the same setting ends in "java_consent", as the table of failures shows.
    ASSERT_TRUE(trust.trust_java(java::java_path_text(canonical), *digest).has_value());

    const auto pid = launch(task());
    ASSERT_TRUE(pid.has_value()) << pid.error().message;
    ASSERT_TRUE(events.wait_for("process-exited", 1, kGameWait));
    const Strings lines = output_lines();
    EXPECT_NE(std::ranges::find(lines, "READY"), lines.end());
}

// An agent that says it was loaded, packed as a jar the JVM accepts for -javaagent.
std::string agent_jar(const testing::TempDir& dir) {
    // The source file must be named after its public class, or javac rejects it. The printed
    // "AGENT " line shows both that the JVM loaded the agent and which argument it passed.
    const fs::path source = dir.write("agent/Agent.java", R"java(
public class Agent {
    public static void premain(String argument, java.lang.instrument.Instrumentation instrumentation) {
        System.out.println("AGENT " + argument);
    }
}
)java");
    platform::SpawnOptions options;
    // Needs a JDK on PATH, since value() throws without javac. The java on PATH must not be older
    // than this compiler, or it would refuse the class file.
    options.program = testing::find_on_path("javac").value();
    options.arguments = {"-d", (dir / "agent").string(), source.string()};
    options.environment = platform::current_environment();
    auto child = platform::ChildProcess::spawn(options);
    // The chain stops at the first failure, so wait() and exit_status() are not called on a child
    // that did not start.
    EXPECT_TRUE(child && child->wait() && child->exit_status()->success());
    // Premain-Class is the manifest entry through which the JVM finds the agent. The last manifest
    // line needs its line ending, or a reader may ignore it.
    return testing::make_zip(
        {{.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\r\nPremain-Class: Agent\r\n\r\n"},
         {.name = "Agent.class", .data = testing::read_file(dir / "agent/Agent.class")}});
}

// Runs an Ely.by account twice against a local server to separate what is repeated from what is
// cached, then a third time with a version that is too old.
TEST_F(LaunchGame, ElybyAccountGetsTheVerifiedAgentOnceAndItsTokenStaysHidden) {
    const std::string jar = agent_jar(dir);
    // The published digest is turned to upper case, so the check of the downloaded jar has to
    // accept either case. The jar's file name keeps the upper-case spelling.
    const std::string digest = [&] {
        std::string hex = core::hash_file_safe(dir.write("agent.jar", jar), "sha256").value();
        std::ranges::transform(hex, hex.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
        return hex;
    }();
    // The handlers run on the server's threads while the test reads the counts, so the counters
    // are atomic.
    std::atomic<int> metadata_requests = 0;
    std::atomic<int> jar_requests = 0;
    // A successful answer lets the stored session pass as it is. No handler for renewing a session
    // is registered.
    services.server().Post("/auth/validate", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    services.server().Get("/artifact/latest.json", [&](const httplib::Request&, httplib::Response& response) {
        ++metadata_requests;
        const json document = {{"checksums", {{"sha256", digest}}},
                               {"download_url", "https://authlib-injector.yushi.moe/files/agent.jar"},
                               {"size", jar.size()}};
        response.set_content(document.dump(), "application/json");
    });
    services.server().Get("/files/agent.jar", [&](const httplib::Request&, httplib::Response& response) {
        ++jar_requests;
        response.set_content(jar, "application/java-archive");
    });
    services.start();
    // Until the server is mapped, its host names are unreachable like any other on this network.
    // The handlers are registered before the server starts.
    network->map(services);

    const std::string token = "ely-access-token-0123456789";
    accounts::ElybySession session;
    session.access_token = platform::SecretText(token);
    session.client_token = platform::SecretText(std::string_view("client-token"));
    // The name differs from the account's "Player_ely-1", so "ARG ElyPlayer" below proves that the
    // game is given the session's profile name.
    session.selected_profile = {"0123456789abcdef0123456789abcdef", "ElyPlayer"};
    // The key must equal the account's credential_ref, set below, because that is how the launch
    // finds the session.
    credentials.put("elyby-ely-1", std::string(accounts::encode_elyby_session(session).view()));
    {
        auto state = backend->state.lock();
        core::Account ely = account("ely-1", "elyby");
        ely.credential_ref = "elyby-ely-1";
        state->accounts.push_back(ely);
        state->settings.active_account = "ely-1";
    }

    for (int run = 0; run < 2; ++run) {
        // Without clearing, the exit event and output of the first run would satisfy the wait and
        // the checks of the second.
        events.clear();
        const auto pid = launch(task());
        ASSERT_TRUE(pid.has_value()) << pid.error().message;
        ASSERT_TRUE(events.wait_for("process-exited", 1, kGameWait));
        const Strings lines = output_lines();
        const auto has = [&](std::string_view line) { return std::ranges::find(lines, line) != lines.end(); };
        const fs::path agent = data / "cache/authlib" / ("authlib-injector-" + digest + ".jar");
        // The text after "=" is the agent's argument, which the agent prints as "AGENT ely.by".
        EXPECT_TRUE(has("JVM -javaagent:" + agent.string() + "=ely.by")) << run;
        EXPECT_TRUE(has("AGENT ely.by")) << run;
        EXPECT_TRUE(has("ARG ElyPlayer")) << run;
        EXPECT_TRUE(has("ARG mojang")) << run;
        // The game echoes its arguments, token included, and the recorded output shows the
        // placeholder instead. The loop below also searches for the token inside longer lines.
        EXPECT_TRUE(has("ARG <redacted>")) << run;
        for (const std::string& line : lines)
            EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(testing::read_file(agent), jar);
    }
    // The release document is asked for at each launch, which gives two requests for two runs,
    // while the jar is downloaded once.
    EXPECT_EQ(metadata_requests.load(), 2);
    EXPECT_EQ(jar_requests.load(), 1);  // the second launch finds the jar with that digest

    // Ely.by's agent needs 1.7.2 or newer: the version gate refuses before any agent request.
    instance.minecraft = "1.6.4";
    // The count of 2 checked below is unchanged from the two runs, so the refusal came before the
    // release document was asked for. The account's use is given back here too.
    const auto legacy = launch(task());
    ASSERT_FALSE(legacy.has_value());
    EXPECT_EQ(legacy.error().code, "auth_legacy");
    EXPECT_EQ(metadata_requests.load(), 2);
    EXPECT_TRUE(account_use_empty());
}

}  // namespace
}  // namespace pellix::launch

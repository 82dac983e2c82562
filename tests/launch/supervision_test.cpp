/*
 * Starts a small fake game under a real Java and checks what the launcher does with it from
 * command line to recorded exit. Most tests take the same path: launch() builds the arguments and
 * starts the process, the test waits for output or for the exit event, and then it looks at the
 * stored record, the settings, the events or the session log. Supervision works on threads of its
 * own, so results of an exit are checked after wait_exit(). The argument file that keeps the
 * arguments off the command line is also tested by itself.
 */
#include "launch/supervision.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "backend_fixture.h"
#include "core/store.h"
#include "core/tasks.h"
#include "fake_game.h"
#include "launch/command_line.h"
#include "platform/fs.h"
#include "support/os_facts_fixtures.h"

#include <fmt/format.h>

namespace pellix::launch {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using Strings = std::vector<std::string>;

// The secret the tests search for on the command line, in the output and in the log. It is handed
// to the launch twice, once as the player's access token and once in the list of texts to hide.
constexpr std::string_view kToken = "eyJhbGciOiJIUzI1NiJ9.game-services-token";
// How long a test waits (in real time) for the fake game's output or its end.
constexpr std::chrono::seconds kGameWait{60};

// The placeholders are filled in while the command line is built. The extra "--xuid" has an empty
// value here, which checks that an empty argument still reaches the game as one of its own.
json modern_metadata() {
    return json::parse(R"({"id": "1.20.4", "mainClass": "FakeGame", "arguments": {
        "jvm": ["-Djava.library.path=${natives_directory}", "-Dbrand=${launcher_name}", "-cp", "${classpath}"],
        "game": ["--username", "${auth_player_name}", "--accessToken", "${auth_access_token}",
                 "--gameDir", "${game_directory}", "--xuid", "${auth_xuid}", "--version", "${version_name}"]}})");
}

// The older form has one string for all game arguments and no JVM list, so the JVM options, the
// classpath and their order have to come from the command line builder.
json legacy_metadata() {
    return json::parse(R"({"id": "1.7.10", "mainClass": "FakeGame",
        "minecraftArguments": "--username ${auth_player_name} --session ${auth_session} --userProperties ${user_properties}"})");
}

// The names of this process's threads that watch a game, sorted.
Strings watch_threads() {
    Strings names;
    // On Linux this directory has one entry for each thread of the process, and the file "comm" in
    // it holds the thread's name.
    for (const auto& thread : fs::directory_iterator("/proc/self/task")) {
        std::string name = read_file(thread.path() / "comm");
        // The kernel ends the name with a newline, which would spoil the comparison with plain
        // names.
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        if (name.starts_with("game-")) names.push_back(name);
    }
    // Directory order says nothing about the threads, so sorting is what lets a test compare the
    // whole list.
    std::ranges::sort(names);
    return names;
}

// The kernel separates the arguments with null bytes. Turning them into spaces lets a test search
// for a run of arguments such as " -cp <path> FakeGame", though a space inside an argument then
// looks the same as a boundary.
std::string proc_cmdline(std::uint32_t pid) {
    std::string text = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::ranges::replace(text, '\0', ' ');
    return text;
}

class Supervision : public testing::BackendFixture {
  protected:
    void SetUp() override {
        // The base goes first because add_instance below is one of its helpers.
        BackendFixture::SetUp();
        classes = testing::fake_game_classes();
        java = *testing::find_on_path("java");
        instance = add_instance("game", "Fake Game");
    }

    // Builds the command line for the fake game and starts it through the launch path.
    std::uint32_t launch(const json& metadata, Strings game_args, std::uint32_t java_major = 17) {
        auto pid = try_launch(metadata, std::move(game_args), java_major);
        // The message after the check is evaluated only when the check fails, so error() is not
        // asked of a successful result.
        EXPECT_TRUE(pid.has_value()) << pid.error().message;
        return pid.value_or(0);
    }

    // Takes the same steps as launch() but hands a refusal back to the caller, for the test that
    // expects one. The prepared game is filled in by hand, with the fake game's classes as the
    // whole classpath.
    core::Result<std::uint32_t> try_launch(const json& metadata, Strings game_args,
                                           std::uint32_t java_major = 17) {
        game::Prepared prepared;
        prepared.metadata = metadata;
        prepared.classpath = {classes.string()};
        prepared.natives = (instance_dir(instance.id) / "natives").string();
        prepared.assets = "/assets";
        prepared.asset_index = "17";
        core::Settings settings;
        // These follow the metadata's own game arguments. The fake game takes its orders from
        // them, such as "--wait" or "--exit 3".
        settings.game_args = std::move(game_args);
        const LaunchIdentity identity{"Steve", "0123456789abcdef0123456789abcdef", kToken, "msa", "", ""};
        // Filled by position, so the order must match the struct. The 128 and 256 come out as
        // -Xms128M and -Xmx256M.
        const CommandLineRequest request{settings,
                                         instance,
                                         prepared,
                                         identity,
                                         instance_dir(instance.id),
                                         dir / "data",
                                         {128, 256, false},
                                         testing::linux_facts()};
        auto arguments = build_command_line(request);
        EXPECT_TRUE(arguments.has_value()) << arguments.error().message;
        // Also filled by position. java_major decides how the arguments are passed: 17 leads to an
        // argument file and 8 to a plain command line. The list with the token holds the texts to
        // be replaced by "<redacted>" in the game's output.
        GameStart start{instance,
                        "acc-1",
                        java,
                        -1,
                        java_major,
                        std::move(*arguments),
                        instance_dir(instance.id),
                        {std::string(kToken)},
                        &events};
        return start_game(backend, std::move(start));
    }

    // Returns the payload of the first exit event. On a timeout the failure is reported here and
    // the caller gets a null document.
    json wait_exit() {
        const auto exited = events.wait_for("process-exited", 1, kGameWait);
        if (!exited) {
            ADD_FAILURE() << "the game did not exit: " << exited.message();
            return nullptr;
        }
        return events.named("process-exited").front().json();
    }

    // Waits until the output holds the line `text`.
    bool wait_output(std::string_view text) {
        // Goes through the recorded events from the beginning, so a line that arrived before the
        // call counts too. The whole line must be equal to the text; a longer line that contains
        // it does not match.
        return events.wait_until(
            [&](const std::vector<testing::RecordedEvent>& recorded) {
                for (const auto& event : recorded) {
                    if (event.name != "process-output-batch") continue;
                    // Held in a variable so that the document outlives the loop; a temporary
                    // inside a loop's range expression may be gone before the first pass.
                    const json payload = event.json();
                    for (const auto& line : payload["lines"])
                        if (line.get<std::string>() == text) return true;
                }
                return false;
            },
            kGameWait);
    }

    // Joins the batches in the order they were recorded, so callers need not care where one batch
    // ended and the next began.
    Strings output_lines() const {
        Strings lines;
        for (const auto& batch : events.named("process-output-batch")) {
            const json payload = batch.json();
            for (const auto& line : payload["lines"])
                lines.push_back(line.get<std::string>());
        }
        return lines;
    }

    // The fake game tags what it reports, for example "ARG --wait" or "CWD /some/dir". This picks
    // the lines with one tag and cuts it off, so an empty argument comes back as an empty string.
    Strings prefixed(std::string_view prefix) const {
        Strings out;
        for (const std::string& line : output_lines())
            if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
        return out;
    }

    // The name differs from launch to launch, so the file is found by its prefix. A previous.log
    // in the same directory does not match; without any session log the path is empty.
    fs::path session_log() {
        for (const auto& entry : fs::directory_iterator(instance_dir("game") / "logs"))
            if (entry.path().filename().string().starts_with("pellix-")) return entry.path();
        return {};
    }

    core::Instance stored() { return stored_record("game"); }
    // Loads the record anew on each call, whereas the member below keeps the state from before the
    // launch.
    core::Instance stored_record(const std::string& id) { return *core::load_instance(*backend, id); }

    fs::path classes;
    fs::path java;
    // The instance the next launch uses. A test may swap it, as the one that ends supervision
    // does.
    core::Instance instance;
};

// The three variables are set just around the launch, since a child takes its environment over
// when it starts, and are removed at once so that later tests do not see them. The plain one has
// to reach the game and the other two must not.
TEST_F(Supervision, ModernLaunchPassesTheArgumentsThroughAPrivateFileAndHidesTheToken) {
    ::setenv("JAVA_TOOL_OPTIONS", "-Dinjected=1", 1);
    ::setenv("PELLIX_CURSEFORGE_API_KEY", "cf-key", 1);
    ::setenv("PELLIX_TEST_PLAIN", "kept", 1);
    // The placeholder in the user's own arguments has to arrive as it is written, while the same
    // placeholder in the metadata becomes "Steve".
    const std::uint32_t pid = launch(modern_metadata(), {"--wait", "--quickPlay", "${auth_player_name}"});
    ::unsetenv("JAVA_TOOL_OPTIONS");
    ::unsetenv("PELLIX_CURSEFORGE_API_KEY");
    ::unsetenv("PELLIX_TEST_PLAIN");
    // The checks below look at the output gathered so far, so the game must have got as far as
    // this line first.
    ASSERT_TRUE(wait_output("READY"));

    // Everything but the argument file's name is off the command line, and the file is gone.
    const std::string cmdline = proc_cmdline(pid);
    // Neither the token nor the main class shows, which means the arguments as a whole moved into
    // the file and not just the secret one.
    EXPECT_EQ(cmdline.find(kToken), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("FakeGame"), std::string::npos) << cmdline;
    EXPECT_NE(cmdline.find(" @" + (dir / "data" / "temp").string() + "/launch-"), std::string::npos)
        << cmdline;
    // The game is still running here, so the file is removed once the game has started and does
    // not wait for its end.
    EXPECT_TRUE(fs::is_empty(dir / "data" / "temp"));

    // The memory options come before those of the metadata, and the classpath pair is not among
    // the JVM lines.
    EXPECT_EQ(prefixed("JVM "), (Strings{"-Xms128M", "-Xmx256M",
                                         "-Djava.library.path=" + (instance_dir("game") / "natives").string(),
                                         "-Dbrand=Pellix"}));
    // The game prints the token it was given, and the line is already redacted in the event, so
    // the replacement happens before a batch is sent.
    EXPECT_EQ(prefixed("ARG "), (Strings{"--username", "Steve", "--accessToken", "<redacted>", "--gameDir",
                                         instance_dir("game").string(), "--xuid", "", "--version", "1.20.4",
                                         "--wait", "--quickPlay", "${auth_player_name}"}));
    EXPECT_EQ(prefixed("CWD "), Strings{instance_dir("game").string()});
    // Standard error is collected into the same batches as standard output, and each line arrives
    // once.
    EXPECT_EQ(std::ranges::count(output_lines(), "from stderr"), 1);
    const Strings environment = prefixed("ENV ");
    EXPECT_NE(std::ranges::find(environment, "PELLIX_TEST_PLAIN=kept"), environment.end());
    for (const std::string& entry : environment) {
        EXPECT_FALSE(entry.starts_with("JAVA_TOOL_OPTIONS=")) << entry;
        EXPECT_FALSE(entry.starts_with("PELLIX_CURSEFORGE_API_KEY=")) << entry;
    }

    // While it runs: registered, "running", and stopped on request.
    EXPECT_EQ(stored().status, "running");
    EXPECT_TRUE(backend->running_games.lock()->contains("game"));
    // With false the game is asked to end by SIGTERM and may shut down in its own time; with true
    // it is killed.
    ASSERT_TRUE(stop_instance(*backend, "game", false).has_value());
    const json exited = wait_exit();
    // The exit code is not zero, yet the status is "ready" and not "crashed", because the end was
    // asked for.
    EXPECT_EQ(exited["status"], "ready");
    EXPECT_EQ(exited["exit_code"], 143);  // 128 + SIGTERM
    EXPECT_FALSE(backend->running_games.lock()->contains("game"));

    const std::string log = read_file(session_log());
    // The log on disk needs its own check, as it is a second place the output goes to besides the
    // events.
    EXPECT_EQ(log.find(kToken), std::string::npos);
    EXPECT_NE(log.find("ARG <redacted>\n"), std::string::npos);
}

// Java 8 cannot read argument files, which came with Java 9, so for it the arguments stay on the
// command line.
TEST_F(Supervision, LegacyJavaKeepsTheCommandLineForm) {
    // The 8 selects only the way the arguments are passed; the program that runs is still the Java
    // found on the path.
    const std::uint32_t pid = launch(legacy_metadata(), {"--wait"}, 8);
    ASSERT_TRUE(wait_output("READY"));
    const std::string cmdline = proc_cmdline(pid);
    EXPECT_NE(cmdline.find("-Xms128M -Xmx256M -Djava.library.path="), std::string::npos) << cmdline;
    EXPECT_NE(cmdline.find(" -cp " + classes.string() + " FakeGame --username Steve --session "),
              std::string::npos);
    EXPECT_EQ(prefixed("ARG "), (Strings{"--username", "Steve", "--session", "<redacted>", "--userProperties",
                                         "{}", "--wait"}));
    ASSERT_TRUE(stop_instance(*backend, "game", true).has_value());
    const json exited = wait_exit();
    EXPECT_EQ(exited["status"], "ready");
    EXPECT_EQ(exited["exit_code"], 137);  // 128 + SIGKILL
    // A forced end that was asked for leaves no error in the record either.
    EXPECT_EQ(stored().error, std::nullopt);
}

TEST_F(Supervision, CleanExitRecordsPlayTimeReadyAndTheFeed) {
    launch(modern_metadata(), {"--exit", "0"});
    const json exited = wait_exit();
    EXPECT_EQ(exited["status"], "ready");
    EXPECT_EQ(exited["exit_code"], 0);
    const core::Instance record = stored();
    EXPECT_EQ(record.status, "ready");
    EXPECT_EQ(record.error, std::nullopt);
    // An exact second can be expected only because the time recorded here does not follow the real
    // clock.
    EXPECT_EQ(record.last_played, 1'700'000'000u);
    // The length of play is not fixed, so the test checks that the event and the record agree on
    // it.
    EXPECT_EQ(exited["playtime"], record.playtime);
    const auto store = core::parse_store(read_file(dir / "data" / "settings.json"));
    ASSERT_TRUE(store.has_value());
    ASSERT_EQ(store->activity.size(), 1u);
    EXPECT_EQ(store->activity[0].kind, "game_exited");
    EXPECT_EQ(store->activity[0].message, "Fake Game");
    EXPECT_EQ(store->activity[0].instance, "game");
    // A clean end is entered in the activity feed but raises neither an error nor a task.
    EXPECT_TRUE(events.named("backend-error").empty());
    EXPECT_TRUE(events.named("activity-task").empty());
}

// One crash has to show up in several places: the exit event, the record's error, an error event,
// a failed task and the activity feed.
TEST_F(Supervision, CrashWithAModLoadingFailureReportsTheSummary) {
    launch(modern_metadata(), {"--crash", "--exit", "1"});
    const json exited = wait_exit();
    EXPECT_EQ(exited["status"], "crashed");
    EXPECT_EQ(exited["exit_code"], 1);
    const core::Instance record = stored();
    ASSERT_TRUE(record.error.has_value());
    EXPECT_EQ(record.error->code, "content_runtime_conflict");
    // The summary starts at the exception and takes in lines after it, which is why the ordinary
    // READY line closes it.
    EXPECT_EQ(record.error->message,
              "net.minecraftforge.fml.ModLoadingException: Mod broken needs other\n"
              "Caused by: java.lang.IllegalStateException: missing\nREADY");

    const auto errors = events.named("backend-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].json()["instance_id"], "game");
    EXPECT_EQ(errors[0].json()["code"], "content_runtime_conflict");
    const auto tasks = events.named("activity-task");
    ASSERT_FALSE(tasks.empty());
    // Only the last task event is checked, so earlier ones may report a different status.
    EXPECT_EQ(tasks.back().json()["status"], "failed");
    const auto store = core::parse_store(read_file(dir / "data" / "settings.json"));
    ASSERT_TRUE(store.has_value());
    // The crash makes two entries in the feed, one for the game's end and one for the failure that
    // was recognised.
    EXPECT_EQ(std::ranges::count(store->activity, "game_crashed", &core::Activity::kind), 1);
    EXPECT_EQ(std::ranges::count(store->activity, "operation_failed", &core::Activity::kind), 1);
}

// With no recognisable cause in the output, the record gets a general error that names the code.
// No error event is sent, and the feed has the crash but no failed operation.
TEST_F(Supervision, CrashWithoutSummaryNamesTheExitCode) {
    launch(modern_metadata(), {"--exit", "3"});
    const json exited = wait_exit();
    EXPECT_EQ(exited["status"], "crashed");
    EXPECT_EQ(exited["exit_code"], 3);
    EXPECT_EQ(stored().error, (core::BackendErrorData{"process_exit", "Minecraft exited with code 3"}));
    EXPECT_TRUE(events.named("backend-error").empty());
    const auto store = core::parse_store(read_file(dir / "data" / "settings.json"));
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ(std::ranges::count(store->activity, "game_crashed", &core::Activity::kind), 1);
    EXPECT_EQ(std::ranges::count(store->activity, "operation_failed", &core::Activity::kind), 0);
}

// The join and the exit both change the same record. If the exit wrote back the copy taken at
// launch, the server would be lost, so both the server and the final status are checked
// afterwards.
TEST_F(Supervision, ServerJoinIsRecordedAndSurvivesTheExit) {
    launch(modern_metadata(), {"--join", "mc.example.net"});
    const json exited = wait_exit();
    EXPECT_EQ(exited["status"], "ready");
    EXPECT_FALSE(events.named("instances-changed").empty());
    EXPECT_EQ(stored().last_server, (core::LastServer{"mc.example.net", 1'700'000'000}));
    const auto record = core::parse_instance(read_file(instance_dir("game") / "instance.json"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->last_server, (core::LastServer{"mc.example.net", 1'700'000'000}));
    EXPECT_EQ(record->status, "ready");
}

// The limit is 5 * 1,048,576 = 5,242,880 bytes. Six million bytes pass it once and leave roughly
// 757,000 for the second file, so a single rotation is expected.
TEST_F(Supervision, OutputComesInBatchesAndTheLogRotatesAboveFiveMebibytes) {
    launch(modern_metadata(), {"--bytes", "6000000"});
    wait_exit();
    const auto batches = events.named("process-output-batch");
    ASSERT_GT(batches.size(), 1u);
    const std::string session = session_log().filename().string();
    Strings lines;
    for (const auto& batch : batches) {
        const json payload = batch.json();
        EXPECT_EQ(payload["id"], "game");
        EXPECT_EQ(payload["session"], session);
        // A batch holds at most 256 lines, however fast the game writes.
        EXPECT_LE(payload["lines"].size(), 256u);
        for (const auto& line : payload["lines"])
            lines.push_back(line.get<std::string>());
    }
    const Strings numbered = prefixed("line ");
    ASSERT_GT(numbered.size(), 50'000u);
    // Checks a sample of every 997th line, which is at least 51 of them. The game numbers its
    // lines from zero, so the entry at 997 must start with "00000997"; a line lost or doubled
    // earlier would shift the number.
    for (std::size_t i = 0; i < numbered.size(); i += 997)
        EXPECT_TRUE(numbered[i].starts_with(fmt::format("{:08}", i)));

    // All lines, in order, split over previous.log and the session log.
    const std::string previous = read_file(instance_dir("game") / "logs" / "previous.log");
    const std::string current = read_file(session_log());
    // The file is rotated after it has passed the limit and not before, so it ends up larger by
    // less than the 200 bytes allowed here.
    EXPECT_GT(previous.size(), 5'242'880u);
    EXPECT_LT(previous.size(), 5'242'880u + 200);
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    // The log and the events must hold the same text. Joining the two files also shows that
    // nothing is lost, repeated or cut at the rotation.
    EXPECT_EQ(previous + current, all);
}

TEST_F(Supervision, SilentGameLeavesAnEmptyLogAndSendsNoBatch) {
    launch(modern_metadata(), {"--silent"});
    wait_exit();
    // Gives a batch that comes late the time to arrive, since the next check is that there is
    // none.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(events.named("process-output-batch").empty());
    EXPECT_EQ(read_file(session_log()), "");
    EXPECT_TRUE(fs::is_empty(dir / "data" / "temp"));  // the argument file went with the exit
}

TEST_F(Supervision, StopWaitsForAGameThatIgnoresTheRequestThenForceEndsIt) {
    EXPECT_TRUE(stop_instance(*backend, "game", false).has_value());  // nothing running

    launch(modern_metadata(), {"--ignore-term", "--wait"});
    ASSERT_TRUE(wait_output("READY"));
    // Timings well below a second, because the wait has to run out in this test.
    const StopTimings quick{std::chrono::milliseconds(600), std::chrono::milliseconds(50)};
    const auto pending = stop_instance(*backend, "game", false, quick);
    ASSERT_FALSE(pending.has_value());
    // The game is still running and still watched at this point; the code tells the caller that
    // the stop may yet happen or can be forced.
    EXPECT_EQ(pending.error().code, "stop_pending");
    EXPECT_EQ(pending.error().message,
              "Minecraft has not closed yet. Save the world and close the game normally. Force stop can lose "
              "unsaved progress.");
    ASSERT_TRUE(wait_output("TERM ignored"));
    // A second request does not signal again.
    EXPECT_FALSE(stop_instance(*backend, "game", false, quick).has_value());
    // A second signal would make the game print its line again. This allows time for that line to
    // arrive before the lines are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(std::ranges::count(output_lines(), "TERM ignored"), 1);

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(stop_instance(*backend, "game", true).has_value());
    // Forcing must not sit through the patient wait that a polite request grants the game.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    const json exited = wait_exit();
    EXPECT_EQ(exited["status"], "ready");
    EXPECT_EQ(stored().error, std::nullopt);
}

// Covers a launcher that closes while a game is open. The watching threads have to end without the
// game ending, and no new game may start after that.
TEST_F(Supervision, EndingSupervisionJoinsTheWatchOfARunningGameAndLeavesTheGameRunning) {
    const std::uint32_t pid = launch(modern_metadata(), {"--wait"});
    ASSERT_TRUE(wait_output("READY"));
    // The whole set of threads one game needs; the comparison after the end of supervision expects
    // none of them.
    EXPECT_EQ(watch_threads(), (Strings{"game-exit", "game-output", "game-pump", "game-pump"}));

    // Must return only after the threads have ended, as the next line looks at once and does not
    // wait.
    end_game_supervision(*backend);
    EXPECT_EQ(watch_threads(), Strings{});
    // The game runs on; its exit is no longer this backend's to record.
    EXPECT_NE(proc_cmdline(pid).find("java"), std::string::npos);
    EXPECT_EQ(stored().status, "running");
    // The entry has to stay, because the forced stop further down still finds the game through it.
    EXPECT_TRUE(backend->running_games.lock()->contains("game"));
    EXPECT_TRUE(events.named("process-exited").empty());
    // No game starts once supervision has ended.
    add_instance("second", "Second");
    // Makes the next launch use the second instance, so the refusal cannot be put down to the
    // first one still running.
    instance = stored_record("second");
    const auto refused = try_launch(modern_metadata(), {"--exit", "0"});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "launch");
    EXPECT_FALSE(backend->running_games.lock()->contains("second"));

    // Stopping works without the watching threads, and it keeps the fake game from outliving the
    // test. With nobody watching, no exit event follows.
    ASSERT_TRUE(stop_instance(*backend, "game", true).has_value());
    EXPECT_TRUE(events.named("process-exited").empty());
    EXPECT_EQ(watch_threads(), Strings{});
}

// Writes arguments that are awkward for Java's argument file syntax and lets a real Java read them
// back, so the quoting is judged by the program that has to understand it.
TEST(ArgumentFile, PrivateFileThatJavaReadsBackExactly) {
    testing::TempDir dir;
    // Unquoted, a blank or a line feed would split an argument, "#" would start a comment, and an
    // empty argument would vanish.
    const Strings arguments{"a b", "", "q\"uote", "back\\slash", "#hash", "@at", "line\nfeed", "tab\tx", "é"};
    auto file = write_argument_file(dir / "temp", arguments);
    ASSERT_TRUE(file.has_value()) << file.error().message;
    struct stat info {};
    ASSERT_EQ(::stat(file->path().c_str(), &info), 0);
    // Only the owner may read or write the file, since it can hold the access token.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Java's launcher reads it as the main class's arguments.
    auto game_file = write_argument_file(dir / "temp", [&] {
        // The options and the class name come first, so that all that follows goes to the program
        // itself.
        Strings all{"-cp", testing::fake_game_classes().string(), "FakeGame"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }());
    ASSERT_TRUE(game_file.has_value());
    platform::SpawnOptions options;
    options.program = *testing::find_on_path("java");
    options.arguments = {"@" + game_file->path().string()};
    // The environment is given in full. The UTF-8 locale is there for the "é", which has to come
    // back unchanged.
    options.environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    auto child = platform::ChildProcess::spawn(options);
    ASSERT_TRUE(child.has_value());
    platform::UniqueFd out = child->take_stdout();
    std::string text;
    char buffer[4096];
    // Reads to the end of the output before waiting for the child. The other way round, a child
    // that filled the pipe would block and the wait would not return.
    while (true) {
        auto got = platform::read_some(out, buffer);
        if (!got || *got == 0) break;
        text.append(buffer, *got);
    }
    ASSERT_TRUE(child->wait().has_value());
    Strings args;
    std::size_t at = 0;
    // Cuts out what stands between the tag and the end of the line. For "ARG a b" at position 0
    // the line ends at 7, so 7 - 0 - 4 = 3 characters are taken from position 4, which gives "a
    // b".
    while ((at = text.find("ARG ", at)) != std::string::npos) {
        const std::size_t end = text.find('\n', at);
        args.push_back(text.substr(at + 4, end - at - 4));
        at = end;
    }
    // The line feed shows as a backslash and an "n" because the fake game prints it that way,
    // which keeps each argument on one line.
    EXPECT_EQ(args,
              (Strings{"a b", "", "q\"uote", "back\\slash", "#hash", "@at", "line\\nfeed", "tab\tx", "é"}));

    // Copied first, so the check does not depend on what the object reports after the removal.
    const fs::path path = file->path();
    file->remove();
    EXPECT_FALSE(fs::exists(path));
}

// A file is swept away only if its name has the full form, it is a regular file and it is old
// enough. The fresh one may belong to a start whose Java has not read it yet.
TEST(ArgumentFile, OnlyArgumentFilesLeftBehindAreSweptAway) {
    testing::TempDir dir;
    const fs::path temp = dir / "temp";
    // Files a launcher that ended early left behind, one just written by another start.
    const fs::path stale_path =
        dir.write("temp/launch-3f2a9c1e-7b4d-4e8a-9c6f-1a2b3c4d5e6f.args", "\"secret\"\n");
    const fs::path fresh_path =
        dir.write("temp/launch-8d7e6f5a-4b3c-4d2e-8f1a-0b9c8d7e6f5a.args", "\"secret\"\n");
    // The sweep is told the time, so ages are measured from this one moment.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(stale_path, now - std::chrono::minutes(3));
    // Look-alikes that are not ours, and a link named like ours, stay.
    const std::string id = "0b6c8a52-6f3e-4b8e-9a43-2c1d5e7f9a10";
    const fs::path other = dir.write("temp/launch-notes.args", "x");
    // Shares the directory and the form of the id but has another prefix, so it belongs to
    // something else.
    const fs::path java = dir.write("temp/java-" + id + "/release", "x");
    const fs::path target = dir.write("keep.txt", "x");
    fs::create_symlink(target, temp / ("launch-" + id + ".args"));
    // At an hour they are older than the file that is removed, so it is not their age that keeps
    // them.
    for (const fs::path& path : {other, target})
        fs::last_write_time(path, now - std::chrono::hours(1));

    EXPECT_EQ(remove_stale_argument_files(temp, now), 1u);
    EXPECT_FALSE(fs::exists(stale_path));
    EXPECT_TRUE(fs::exists(fresh_path));
    EXPECT_TRUE(fs::exists(other) && fs::exists(java) && fs::exists(target));
    // Both the link and the file it points to must remain.
    EXPECT_TRUE(fs::is_symlink(temp / ("launch-" + id + ".args")));
    // A directory that does not exist counts as having nothing to sweep and is not an error.
    EXPECT_EQ(remove_stale_argument_files(dir / "missing", now), 0u);
}

}  // namespace
}  // namespace pellix::launch

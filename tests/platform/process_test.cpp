/*
 * Runs real system programs through ChildProcess and checks what they receive, how their end is
 * reported and how they are killed. Simple cases go through run, which spawns, drains stdout and
 * then waits; the tests about timeouts and cleanup drive the child themselves. Process state is
 * read from /proc, which tells a reaped process from a zombie.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace pellix::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Takes the descriptor over and closes it on return. Reading ends only when every process holding
// the write end has closed it, so a background grandchild could keep this waiting.
std::string read_all(UniqueFd fd) {
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd.get(), buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

// Runs to the end and returns (stdout, exit status).
std::pair<std::string, ExitStatus> run(const SpawnOptions& options) {
    auto child = ChildProcess::spawn(options);
    EXPECT_TRUE(child.has_value()) << (child ? "" : child.error().text);
    if (!child) return {};
    // Output is drained before the wait. A child that fills the pipe blocks until someone reads,
    // so waiting first could hang both sides.
    std::string out = read_all(child->take_stdout());
    auto status = child->wait();
    EXPECT_TRUE(status.has_value());
    return {out, status.value_or(ExitStatus{})};
}

// Alive and not a zombie: an orphan may wait a while for a reaper that never comes in a container.
bool process_exists(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The line looks like "42 (name) S 1 ...", with the state two characters after the closing
    // bracket. The name may itself contain brackets, hence the search from the end. A process that
    // is gone leaves the text empty and gives false.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(ChildProcess, PassesArgumentsVerbatimWithoutAShell) {
    SpawnOptions options;
    options.program = "/bin/echo";
    // A shell would expand $HOME, run id and replace * with file names; echo must print all of
    // them unchanged.
    options.arguments = {"$HOME;", "a b", "`id`", "*"};
    const auto [out, status] = run(options);
    EXPECT_EQ(out, "$HOME; a b `id` *\n");
    EXPECT_TRUE(status.success());
}

TEST(ChildProcess, ChildSeesExactlyTheGivenEnvironmentAndFolder) {
    TempDir dir;
    SpawnOptions options;
    options.program = "/usr/bin/env";
    options.environment = {"ONLY=this", "SECOND=two words"};
    // The match is on the whole output, so a single inherited variable such as PATH would fail it.
    EXPECT_EQ(run(options).first, "ONLY=this\nSECOND=two words\n");

    options.program = "/bin/pwd";
    options.environment = {};
    options.working_dir = dir.path();
    EXPECT_EQ(run(options).first, dir.path().string() + "\n");
}

TEST(ChildProcess, ReportsExitCodesSignalsAndExecFailures) {
    SpawnOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "exit 3"};
    EXPECT_EQ(run(options).second, (ExitStatus{.code = 3, .signal = std::nullopt}));

    // $$ is the shell's own pid, so the shell itself dies of the signal. The status must then
    // carry the signal and no code, not the 139 (128 + 11) a shell would report.
    options.arguments = {"-c", "kill -SEGV $$"};
    EXPECT_EQ(run(options).second, (ExitStatus{.code = std::nullopt, .signal = SIGSEGV}));

    options.program = "/nonexistent/program";
    // A program that cannot be executed fails in spawn itself, not later as an exit code of a
    // child that did start.
    const auto missing = ChildProcess::spawn(options);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, IoKind::not_found);

    options.program = "/bin/echo";
    // The program is valid here, so only the missing working folder can cause the failure.
    options.working_dir = "/nonexistent/folder";
    EXPECT_FALSE(ChildProcess::spawn(options).has_value());
}

TEST(ChildProcess, StartsTheOpenedFileNotTheName) {
    TempDir dir;
    const UniqueFd echo(::open("/bin/echo", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(echo);
    SpawnOptions options;
    options.program = dir / "no-such-name";  // only argv[0]
    // The descriptor is only lent: echo still owns it and has to stay open until run has spawned
    // the child.
    options.program_fd = echo.get();
    options.arguments = {"from", "fd"};
    EXPECT_EQ(run(options).first, "from fd\n");
}

TEST(ChildProcess, WaitUntilTimesOutAndKillEndsTheWholeGroup) {
    SpawnOptions options;
    options.program = "/bin/sh";
    // A grandchild that would outlive its parent unless the group is signalled.
    options.arguments = {"-c", "sleep 60 & echo $!; wait"};
    auto child = ChildProcess::spawn(options);
    ASSERT_TRUE(child.has_value());
    UniqueFd out = child->take_stdout();
    std::string line;
    char c;
    // Reads byte by byte and stops at the newline. The sleeping grandchild holds the same stdout,
    // so reading to the end would take the full 60 seconds.
    while (::read(out.get(), &c, 1) == 1 && c != '\n')
        line.push_back(c);
    const pid_t grandchild = std::stoi(line);

    const auto start = std::chrono::steady_clock::now();
    // Two layers come back: the outer one says the wait itself worked, the empty inner one that
    // the child is still running.
    auto early = child->wait_until(start + 200ms);
    ASSERT_TRUE(early.has_value());
    EXPECT_FALSE(early->has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

    ASSERT_TRUE(child->kill().has_value());
    auto status = child->wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->signal, SIGKILL);
    // The grandchild was reparented; give init a moment to reap it.
    for (int i = 0; i < 100 && process_exists(grandchild); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(process_exists(grandchild));
}

TEST(ChildProcess, DroppingARunningChildKillsAndReapsIt) {
    pid_t pid = 0;
    {
        SpawnOptions options;
        options.program = "/bin/sleep";
        options.arguments = {"60"};
        auto child = ChildProcess::spawn(options);
        ASSERT_TRUE(child.has_value());
        // Saved here because the child object is gone by the time the pid is checked; leaving this
        // scope is what ends the process.
        pid = child->pid();
        EXPECT_EQ(::getpgid(pid), pid) << "the child leads its own group";
    }
    EXPECT_FALSE(process_exists(pid)) << "killed and reaped, not a zombie";
}

TEST(ChildProcess, CurrentEnvironmentIsThisProcesssEnvironment) {
    ::setenv("PELLIX_PROCESS_TEST", "value=with=equals", 1);
    const auto entries = current_environment();
    // The value has equals signs of its own, so the entry must come through whole and not be cut
    // at a later one.
    EXPECT_NE(std::ranges::find(entries, "PELLIX_PROCESS_TEST=value=with=equals"), entries.end());
    ::unsetenv("PELLIX_PROCESS_TEST");
}

}  // namespace
}  // namespace pellix::platform

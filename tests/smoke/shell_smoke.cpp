// Starts the real pellix executable with a fresh HOME and data folder on the X display that
// xvfb-run provides, and watches it from outside: the start-up log, the window's map state on the
// X server, the page's console (test builds copy it to standard output) and the exit status.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Owns one run of the program: the child process, the pipe that carries its output and the thread
// that reads it. Tests wait on output lines or on the exit status, and the destructor kills a
// child that was not seen to exit. A Pellix must be destroyed before the folder it was given,
// since the child works inside that folder.
class Pellix {
  public:
    Pellix(const pellix::testing::TempDir& dir, std::vector<std::string> extra_env)
        : log_(dir / "log/startup.log") {
        fs::create_directories(dir / "home");
        // The XDG base directory specification wants the runtime folder to be accessible to its
        // owner only, hence the mode 0700.
        fs::create_directories(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        // The child gets this list in place of the test's own environment, so settings of the
        // machine cannot leak in; the few variables it still needs are copied over below.
        std::vector<std::string> env{
            "HOME=" + (dir / "home").string(),
            "XDG_DATA_HOME=" + (dir / "data").string(),
            "XDG_CACHE_HOME=" + (dir / "cache").string(),
            "XDG_CONFIG_HOME=" + (dir / "config").string(),
            "XDG_RUNTIME_DIR=" + (dir / "run").string(),
            "PELLIX_STARTUP_LOG=" + log_.string(),
            "PELLIX_TEST_WEB_CONSOLE=1",
            "GDK_BACKEND=x11",
            "NO_AT_BRIDGE=1",
            "LIBGL_ALWAYS_SOFTWARE=1",
            "ASAN_OPTIONS=detect_leaks=0",
            "UBSAN_OPTIONS=print_stacktrace=1",
        };
        for (const char* name : {"DISPLAY", "XAUTHORITY", "PATH"})
            if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
        // WebKit's sandbox cannot start as root (CI runs as root); elsewhere it stays on.
        if (::geteuid() == 0) env.push_back("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1");
        for (auto& e : extra_env)
            env.push_back(std::move(e));

        // Close-on-exec keeps the child from inheriting the two original descriptors, while the
        // copies made by dup2 on 1 and 2 stay open. The parent must also close its write end after
        // the spawn: the reader sees end of file only when no write end is left, and stop() would
        // otherwise wait for it forever.
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        // envp holds pointers into the strings of env, so env must not grow or change from here
        // until posix_spawn has returned.
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(PELLIX_BINARY), nullptr};
        // Taken before the spawn, so since_start() is never less than the child's real age; the
        // fallback test relies on that.
        started_ = Clock::now();
        EXPECT_EQ(posix_spawn(&pid_, PELLIX_BINARY, &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The thread starts last, when all members it touches exist, and it takes over the read
        // end and closes it.
        reader_ = std::thread([this, fd = fds[0]] {
            char buffer[4096];
            std::string partial;
            for (;;) {
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                // Zero is end of file and a negative value an error; both end the thread.
                if (got <= 0) break;
                partial.append(buffer, static_cast<std::size_t>(got));
                std::size_t nl;
                // A read can end in the middle of a line or bring several. From "a\nbc" the line
                // "a" is stored, and "bc" stays in partial until a later read brings its newline.
                // Text that never gets a newline is not stored.
                while ((nl = partial.find('\n')) != std::string::npos) {
                    std::lock_guard lock(mutex_);
                    lines_.push_back(partial.substr(0, nl));
                    partial.erase(0, nl + 1);
                    cv_.notify_all();
                }
            }
            ::close(fd);
        });
    }

    // Stopping first joins the reader, so the sanitizer check sees the complete output, including
    // reports written while the program was shutting down.
    ~Pellix() {
        stop();
        check_sanitizer_reports();
    }

    void check_sanitizer_reports() {
        // The dev build runs with the sanitizers: any report of theirs is a failure, except one false
        // report: JavaScriptCore releases its shared pointers through the sanitized copy of the
        // standard library's inline code in our binary, whose type check cannot see JavaScriptCore's
        // type information.
        EXPECT_FALSE(has_line("ERROR: AddressSanitizer")) << output();
        // The lock comes only after has_line(), which takes the same non-recursive mutex itself.
        // For that reason the loop below prints the single line and does not call output().
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_)
            EXPECT_TRUE(line.find("runtime error") == std::string::npos ||
                        line.find("which does not point to an object of type '_Sp_counted_base'") !=
                            std::string::npos)
                << line;
    }

    void stop() {
        // An exit code means that wait_exit() has already reaped the child. Its pid may then
        // belong to another process and must not be signalled or waited for again.
        if (!exit_code_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        reader_.join();
    }

    pid_t pid() const { return pid_; }
    Clock::duration since_start() const { return Clock::now() - started_; }

    // The condition is tested before the first sleep and looks through all lines so far, so a line
    // that came before the call counts too. A text that the program prints twice therefore cannot
    // be used to wait for its second appearance.
    bool wait_for_line(const std::string& text, Clock::duration timeout) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return has_line_locked(text); });
    }
    bool has_line(const std::string& text) {
        std::lock_guard lock(mutex_);
        return has_line_locked(text);
    }
    std::string output() {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const auto& l : lines_)
            out += l + "\n";
        return out;
    }

    // Polls without blocking and reaps the child when it has ended. A normal exit gives its
    // status, a signal gives 128 plus its number, so SIGSEGV (11) becomes 139 and cannot be
    // mistaken for a clean 0. On a timeout the child keeps running and the result is empty, which
    // also compares unequal to 0.
    std::optional<int> wait_exit(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return exit_code_;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    // The start-up log's texts without their time stamps.
    std::vector<std::string> startup_lines() const {
        std::vector<std::string> out;
        std::istringstream in(pellix::testing::read_file(log_));
        // Cuts up to and including the first space. A line without a space is kept whole, because
        // npos + 1 wraps round to 0.
        for (std::string line; std::getline(in, line);)
            out.push_back(line.substr(line.find(' ') + 1));
        return out;
    }

  private:
    // The caller must hold mutex_, as the reader may be appending to lines_ at the same time.
    bool has_line_locked(const std::string& text) const {
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    fs::path log_;
    pid_t pid_ = -1;
    Clock::time_point started_;
    // Empty until wait_exit() has reaped the child; stop() takes that to mean that the child must
    // still be killed.
    std::optional<int> exit_code_;
    // Declared before the mutex and the lines it uses, which is fine only because it is started in
    // the constructor's body and joined in the destructor's.
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};

// The X server's view of the process's top-level window.
class XWatch {
  public:
    // A null name makes Xlib take the display from DISPLAY. Failure is kept as a null pointer for
    // ok() to report, and the other methods need an open display.
    XWatch() : display_(XOpenDisplay(nullptr)) {}
    ~XWatch() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    // Looks through the direct children of the root window for one that carries the pid and the
    // title "Pellix". The title is needed because a toolkit may create further windows for the
    // same process. A window manager that puts windows inside frames of its own would hide the
    // window from this search.
    std::optional<Window> window_of(pid_t pid) {
        const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
        Window root_return, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        std::optional<Window> found;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count))
            return found;
        for (unsigned int i = 0; i < count && !found; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &items, &after, &data) == Success &&
                data != nullptr && items == 1) {
                // Xlib hands out 32-bit property items as an array of long, which is 64 bits wide
                // on 64-bit Linux, hence the cast to unsigned long and not to a 32-bit type.
                if (static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                    char* name = nullptr;
                    if (XFetchName(display_, children[i], &name) && name != nullptr &&
                        std::string(name) == "Pellix")
                        found = children[i];
                    if (name != nullptr) XFree(name);
                }
            }
            // Xlib allocates the property data, the name and the list of children, so each is
            // released with XFree, also when the window did not match.
            if (data != nullptr) XFree(data);
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    bool viewable(Window window) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes)) return false;
        // IsViewable means that the window and all its ancestors are mapped; a window that exists
        // but has not been revealed yet gives false.
        return attributes.map_state == IsViewable;
    }

    std::optional<Window> wait_window(pid_t pid, Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (auto w = window_of(pid)) return w;
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    bool wait_viewable(Window window, Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (viewable(window)) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // What a window manager sends when the user closes the window.
    void request_close(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        // Format 32 selects the data.l fields: the first holds the protocol asked for, the second
        // the time stamp.
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the event goes to the client that created the window.
        // XSendEvent only queues it, and as no reply is awaited here, the flush is what gets it to
        // the server.
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

  private:
    Display* display_;
};

// Gives each test a fresh folder and its own connection to the X server. The Pellix objects are
// locals of the test bodies, so they are gone before these members are destroyed.
class ShellSmoke : public ::testing::Test {
  protected:
    void SetUp() override {
        // Tested before ok(), so that a machine without a display skips the tests and does not
        // fail them.
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (CTest runs it under xvfb-run)";
        ASSERT_TRUE(x.ok());
    }
    pellix::testing::TempDir dir;
    XWatch x;
};

// Generous because it costs time only on failure: the wait ends as soon as the line appears.
constexpr auto kStartTimeout = 60s;

TEST_F(ShellSmoke, ThePageRevealsTheWindowAndTalksToTheBackend) {
    Pellix pellix(dir, {"PELLIX_TEST_COMMAND_PROBE=1", "PELLIX_TEST_FRAME_PROBE=1"});
    ASSERT_TRUE(pellix.wait_for_line("pellix-page: shown", kStartTimeout)) << pellix.output();
    const auto window = x.wait_window(pellix.pid(), 10s);
    ASSERT_TRUE(window.has_value()) << pellix.output();
    EXPECT_TRUE(x.wait_viewable(*window, 5s));

    // Compares the whole log, so a missing, additional or reordered start-up step fails the test.
    EXPECT_EQ(pellix.startup_lines(),
              (std::vector<std::string>{"Pellix runtime starting", "storage initialization", "storage loaded",
                                        "HTTP client initialization", "Pellix setup entered",
                                        "Pellix setup complete"}));
    // A command from the page is answered, a misspelt one refused before any program code runs.
    ASSERT_TRUE(pellix.wait_for_line(
        R"(pellix-page: answer window_material_capabilities {"platform":"linux","build":0,"supported":["solid"]})",
        10s))
        << pellix.output();
    EXPECT_TRUE(pellix.wait_for_line(
        R"(pellix-page: refused not_a_command "Command not_a_command not allowed by ACL")", 10s))
        << pellix.output();
    EXPECT_TRUE(
        pellix.wait_for_line(R"(pellix-page: event pellix://resize {"height":800,"width":1280})", 10s))
        << pellix.output();
    EXPECT_TRUE(fs::is_directory(dir / "data/Pellix/instances"));
    // The real frame is revealed: its title bar and the navigation in its order.
    EXPECT_TRUE(pellix.wait_for_line(
        "pellix-page: frame title bar home=Home,discover=Discover,library=Library,"
        "downloads=Downloads,screenshots=Screenshots,activity=Activity,settings=Settings",
        20s))
        << pellix.output();

    // Closing goes the way a user's click would, and status 0 shows that the program ended by
    // itself and not by a signal.
    x.request_close(*window);
    EXPECT_EQ(pellix.wait_exit(20s), 0) << pellix.output();
    EXPECT_FALSE(pellix.has_line("backend-error"));
}

TEST_F(ShellSmoke, ThePolicyHeaderRefusesAnInjectedInlineScript) {
    Pellix pellix(dir, {"PELLIX_TEST_POLICY_PROBE=1"});
    ASSERT_TRUE(pellix.wait_for_line("pellix-page: shown", kStartTimeout)) << pellix.output();
    // The refusal is waited for before the script's own line is looked for; without that wait the
    // absence would prove nothing, as the script might not have been tried yet.
    EXPECT_TRUE(pellix.wait_for_line("pellix-page: violation script-src", 10s)) << pellix.output();
    EXPECT_FALSE(pellix.has_line("pellix-page: injected script ran")) << pellix.output();
    const auto window = x.wait_window(pellix.pid(), 10s);
    ASSERT_TRUE(window.has_value());
    x.request_close(*window);
    EXPECT_EQ(pellix.wait_exit(20s), 0) << pellix.output();
}

TEST_F(ShellSmoke, TheFallbackRevealsTheWindowWhenThePageNeverDoes) {
    Pellix pellix(dir, {"PELLIX_TEST_NO_REVEAL=1"});
    ASSERT_TRUE(pellix.wait_for_line(R"(pellix-page: show failed "Held back by PELLIX_TEST_NO_REVEAL")",
                                     kStartTimeout))
        << pellix.output();
    const auto window = x.wait_window(pellix.pid(), 10s);
    ASSERT_TRUE(window.has_value()) << pellix.output();
    // The fallback cannot have run this early, so the window must still be hidden. On a slow
    // machine this point is reached later, when either state is possible, and the check is left
    // out.
    if (pellix.since_start() < 2500ms) {
        EXPECT_FALSE(x.viewable(*window));
    }
    ASSERT_TRUE(x.wait_viewable(*window, 15s)) << pellix.output();
    // The fallback runs 3 s after set-up, which comes after the process started.
    EXPECT_GE(pellix.since_start(), 3s);
    EXPECT_FALSE(pellix.has_line("pellix-page: shown"));
    x.request_close(*window);
    EXPECT_EQ(pellix.wait_exit(20s), 0) << pellix.output();
}

TEST_F(ShellSmoke, ClosingIsRefusedWhileABusyMarkIsHeldAndAllowedAfter) {
    Pellix pellix(dir, {"PELLIX_TEST_BUSY_UNTIL_REFUSED=1"});
    ASSERT_TRUE(pellix.wait_for_line("pellix-page: shown", kStartTimeout)) << pellix.output();
    const auto window = x.wait_window(pellix.pid(), 10s);
    ASSERT_TRUE(window.has_value());

    x.request_close(*window);
    // The refusal reaches the page as an event from the backend, and the window stays.
    ASSERT_TRUE(pellix.wait_for_line(
        R"(pellix-page: event backend-error {"code":"tasks_running","stage":"tasks_running","message":"Cancel active operations or wait for them to finish before closing Pellix","retryable":false})",
        15s))
        << pellix.output();
    // The second close request has to wait for this line, since a request sent while the mark is
    // held would be refused again.
    EXPECT_TRUE(pellix.wait_for_line("pellix-test: busy mark released", 5s)) << pellix.output();
    // An empty result is the wanted outcome: the program lives on after the release, so the
    // refused request was dropped and not merely put off.
    EXPECT_FALSE(pellix.wait_exit(1s).has_value());
    EXPECT_TRUE(x.viewable(*window));

    x.request_close(*window);
    EXPECT_EQ(pellix.wait_exit(20s), 0) << pellix.output();
}

// An instance of 20,000 small files, as a modded instance with its worlds and caches has, is
// deleted from the page while a timer on the window's main loop measures how long the loop is kept
// from running it: the deletion must leave the window responsive throughout.
TEST_F(ShellSmoke, DeletingALargeInstanceLeavesTheWindowResponsive) {
    // In memory where the machine offers it, so that the test waits for the window, not the disk;
    // even there the deletion takes several times the bound.
    std::error_code ec;
    // The overload with an error code returns false where the folder does not exist and does not
    // throw.
    const bool in_memory = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0;
    // The pointer lets one variable hold either kind of folder. It is declared before the Pellix
    // object and so outlives the process that uses it.
    const auto base = in_memory ? std::make_unique<pellix::testing::TempDir>(fs::path("/dev/shm"))
                                : std::make_unique<pellix::testing::TempDir>();
    constexpr std::string_view kId = "big-modded";
    const fs::path folder = *base / "data/Pellix/instances" / kId;
    fs::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the record is complete before
    // the program starts. The id in the text has to stay equal to kId, which names the folder and
    // goes to the probe.
    std::ofstream(folder / "instance.json")
        << R"({"schema":1,"id":"big-modded","name":"Big Modded","minecraft":"1.20.1","loader":"vanilla",)"
        << R"("directory":")" << folder.string() << R"(","installed":1700000000,"status":"ready"})";
    // 200 folders of 100 files each make the 20,000.
    for (int group = 0; group < 200; ++group) {
        const fs::path sub = folder / "saves/World/region" / std::to_string(group);
        fs::create_directories(sub);
        for (int file = 0; file < 100; ++file)
            std::ofstream(sub / (std::to_string(file) + ".mca")) << "chunk data " << group << ":" << file;
    }

    Pellix pellix(*base, {"PELLIX_TEST_DELETE_PROBE=" + std::string(kId)});
    ASSERT_TRUE(pellix.wait_for_line("pellix-page: answer delete_instance null", 120s)) << pellix.output();
    EXPECT_FALSE(fs::exists(folder));
    const std::regex reported(R"(delete_instance answered, longest main-loop gap (\d+) ms)");
    std::smatch gap;
    // The match results point into this string, so it needs a name and must live as long as gap;
    // std::regex_search does not accept a temporary here.
    const std::string output = pellix.output();
    ASSERT_TRUE(std::regex_search(output, gap, reported)) << output;
    std::printf("longest main-loop gap while the instance was deleted: %s ms\n", gap[1].str().c_str());
    // The captured digits are the gap in milliseconds: 50 still passes, 51 fails.
    EXPECT_LE(std::stoi(gap[1]), 50) << output;

    const auto window = x.wait_window(pellix.pid(), 10s);
    ASSERT_TRUE(window.has_value());
    x.request_close(*window);
    EXPECT_EQ(pellix.wait_exit(20s), 0) << pellix.output();
}

}  // namespace

/*
 * Starts a program with fork and exec and follows it until it is reaped. spawn prepares the
 * strings, the stream ends and an error pipe in the parent, run_child sets up the child and
 * executes the program, and the error pipe tells spawn whether the exec worked. After that,
 * status_ steers the object: the waiting methods fill it once, and signalling and cleanup do
 * nothing once it is set. Nothing here locks, so calls on one ChildProcess from several threads
 * need ordering by the caller.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <thread>

#include "platform/open_files.h"
#include "platform/stream.h"

extern char** environ;

namespace pellix::platform {

namespace {

using std::chrono::steady_clock;

// Call this directly after the failed call, since any later library call may change errno.
IoError last_error() {
    return IoError::from_errno(errno);
}

// The child's end of one standard stream, opened before the fork; the parent's end of a pipe goes
// to `parent_end`.
IoResult<UniqueFd> child_end(ChildStream stream, bool child_reads, UniqueFd& parent_end) {
    switch (stream) {
        case ChildStream::inherit:
            // No descriptor stands for an inherited stream: run_child skips a negative source and
            // leaves that standard number as the fork copied it.
            return UniqueFd();
        case ChildStream::null: {
            const int fd = ::open("/dev/null", (child_reads ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
            if (fd < 0) return std::unexpected(last_error());
            return UniqueFd(fd);
        }
        case ChildStream::pipe: {
            auto ends = open_pipe();
            if (!ends) return std::unexpected(ends.error());
            // For stdin the child reads, so the parent keeps the writing end; for stdout and
            // stderr it is the other way round.
            parent_end = std::move(child_reads ? ends->write : ends->read);
            return std::move(child_reads ? ends->read : ends->write);
        }
    }
    return UniqueFd();
}

ExitStatus decode_status(int status) {
    if (WIFEXITED(status)) return ExitStatus{.code = WEXITSTATUS(status), .signal = std::nullopt};
    if (WIFSIGNALED(status)) return ExitStatus{.code = std::nullopt, .signal = WTERMSIG(status)};
    // Neither an exit nor a signal: both fields stay empty, and success() is false because no code
    // equals 0.
    return ExitStatus{};
}

[[noreturn]] void report_exec_failure(int error_pipe) {
    // Saved first, because the write below may change errno.
    const int err = errno;
    [[maybe_unused]] const ssize_t written = ::write(error_pipe, &err, sizeof err);
    ::_exit(127);
}

// Everything below runs in the forked child of a possibly multi-threaded parent: only
// async-signal-safe calls, no allocation. On failure the errno goes to `error_pipe` and the child
// ends.
[[noreturn]] void run_child(const SpawnOptions& options, const char* program, char* const* argv,
                            char* const* envp, std::array<int, 3> stdio, int error_pipe,
                            std::optional<std::uint64_t> open_file_limit) {
    auto fail = [error_pipe]() { report_exec_failure(error_pipe); };

    // An exec keeps the signal mask and the ignored signals. Without this reset, a SIGTERM blocked
    // by hold_stop_requests would stay blocked in the started program, and terminate() would have
    // no effect on it.
    sigset_t all;
    ::sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        // The system does not let the action of these two be changed.
        if (signal == SIGKILL || signal == SIGSTOP) continue;
        ::sigaction(signal, &default_action, nullptr);
    }

    // The child leads a group with its own pid as number, which signal_group addresses as -pid_.
    // Doing this before the exec puts whatever the program starts into the same group.
    if (::setpgid(0, 0) != 0) fail();

    // The open-file limit this process started with, not the one it raised for itself.
    if (open_file_limit) {
        rlimit limit{};
        // Only the soft limit goes down, and never up: with 1024 at the start and 4096 after the
        // raise, the child gets 1024 and may still raise it itself.
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && *open_file_limit < limit.rlim_cur) {
            limit.rlim_cur = static_cast<rlim_t>(*open_file_limit);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    }

    // Lift the sources above the standard numbers first, so that no dup2 below overwrites a source
    // that is still needed.
    for (int& fd : stdio) {
        // With sources {4, 0, 5}, copying 4 onto 0 would destroy the stdout source, so 0 is first
        // duplicated to a free number from 3 up. It also keeps source and target different, as
        // dup2 onto the same number would leave close-on-exec set and the stream would vanish at
        // the exec.
        if (fd >= 0 && fd < 3) {
            fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (fd < 0) fail();
        }
    }
    for (int target = 0; target < 3; ++target) {
        const int source = stdio[static_cast<std::size_t>(target)];
        if (source >= 0 && ::dup2(source, target) < 0) fail();
    }
    // Descriptors another thread opened without close-on-exec must not leak into the child.
    ::close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC);

    if (!options.working_dir.empty() && ::chdir(options.working_dir.c_str()) != 0) fail();

    if (options.program_fd >= 0) {
        ::fexecve(options.program_fd, argv, envp);
    } else {
        ::execve(program, argv, envp);
    }
    // Reached only when the exec failed, since a successful one does not return.
    report_exec_failure(error_pipe);
}

}  // namespace

IoResult<ChildProcess> ChildProcess::spawn(const SpawnOptions& options) {
    // Everything the child needs is built before the fork.
    const std::string program = options.program.string();
    std::vector<char*> argv;
    // Room for the program name in front and the null pointer that ends the vector: two arguments
    // make four entries. The pointers refer to strings owned by `program` and `options`, which
    // must not change before the fork.
    argv.reserve(options.arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : options.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(options.environment.size() + 1);
    for (const std::string& entry : options.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    UniqueFd parent_stdin, parent_stdout, parent_stderr;
    auto child_stdin = child_end(options.stdin_stream, true, parent_stdin);
    if (!child_stdin) return std::unexpected(child_stdin.error());
    auto child_stdout = child_end(options.stdout_stream, false, parent_stdout);
    if (!child_stdout) return std::unexpected(child_stdout.error());
    auto child_stderr = child_end(options.stderr_stream, false, parent_stderr);
    if (!child_stderr) return std::unexpected(child_stderr.error());
    auto error_pipe = open_pipe();
    if (!error_pipe) return std::unexpected(error_pipe.error());

    const std::array<int, 3> stdio = {child_stdin->get(), child_stdout->get(), child_stderr->get()};
    const std::optional<std::uint64_t> open_file_limit = started_open_file_limit();
    const pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(last_error());
    if (pid == 0)
        run_child(options, program.c_str(), argv.data(), envp.data(), stdio, error_pipe->write.get(),
                  open_file_limit);

    // Also set from this side, so that the group exists before spawn returns whatever the order.
    ::setpgid(pid, pid);
    // The parent must drop its copies of the child's ends. If it kept the writing end of stdout, a
    // reader would never see the end of the stream after the child exits.
    child_stdin->reset();
    child_stdout->reset();
    child_stderr->reset();
    error_pipe->write.reset();

    // Where the kernel has no pidfd_open this is -1, and wait_until falls back to short sleeps.
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    ChildProcess child(pid, std::move(pidfd));

    int exec_errno = 0;
    ssize_t got;
    // The pipe's writing end closes on a successful exec, so the read then returns 0; a failed
    // exec sends its errno instead. This blocks until one of the two happens, and it relies on the
    // parent's own writing end being closed above.
    do {
        got = ::read(error_pipe->read.get(), &exec_errno, sizeof exec_errno);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof exec_errno)) {
        (void)child.wait();
        return std::unexpected(IoError::from_errno(exec_errno));
    }

    child.stdin_ = std::move(parent_stdin);
    child.stdout_ = std::move(parent_stdout);
    child.stderr_ = std::move(parent_stderr);
    return child;
}

// The source is left with pid -1, so its destructor neither signals nor waits for the child that
// moved.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      status_(std::move(other.status_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is killed and reaped first; overwriting its pid would leave it
        // running with no owner.
        abandon();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::move(other.pidfd_);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
        status_ = std::move(other.status_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    abandon();
}

void ChildProcess::abandon() noexcept {
    // Covers moved-from and reaped objects. For the others the kill must come before the wait,
    // which would otherwise block for as long as the child cares to run.
    if (pid_ <= 0 || status_) return;
    (void)signal_group(SIGKILL);
    (void)wait();
}

IoResult<std::optional<ExitStatus>> ChildProcess::try_wait() {
    // A reaped child cannot be waited for again, so the stored status answers every later call.
    if (status_) return status_;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done < 0) return std::unexpected(last_error());
    if (done == 0) return std::optional<ExitStatus>();
    status_ = decode_status(status);
    return status_;
}

IoResult<std::optional<ExitStatus>> ChildProcess::wait_until(steady_clock::time_point deadline) {
    for (;;) {
        // Checked before the deadline, so a deadline already in the past still reports a child
        // that has ended.
        auto status = try_wait();
        if (!status || *status) return status;
        const auto now = steady_clock::now();
        if (now >= deadline) return std::optional<ExitStatus>();
        // Rounded up, because 0.4 ms cut to 0 would make poll return at once and the loop spin
        // until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        // A pidfd becomes readable when the process ends, so poll wakes at once; without one the
        // status is checked about every 10 ms. A wait longer than poll can express is cut to
        // INT_MAX and continued by the loop.
        if (pidfd_) {
            pollfd entry{.fd = pidfd_.get(), .events = POLLIN, .revents = 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
            if (ready < 0 && errno != EINTR) return std::unexpected(last_error());
        } else {
            std::this_thread::sleep_for(
                std::min<steady_clock::duration>(left, std::chrono::milliseconds(10)));
        }
    }
}

IoResult<ExitStatus> ChildProcess::wait() {
    if (status_) return *status_;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done < 0) return std::unexpected(last_error());
    status_ = decode_status(status);
    return *status_;
}

IoResult<void> ChildProcess::signal_group(int signal) {
    // Once reaped, the number may belong to someone else: never signal it then.
    if (pid_ <= 0 || status_) return {};
    if (::kill(-pid_, signal) == 0) return {};
    if (errno == ESRCH) {
        // The group is gone already (or was never formed): the leader alone may still be there.
        if (::kill(pid_, signal) == 0 || errno == ESRCH) return {};
    }
    return std::unexpected(last_error());
}

IoResult<void> ChildProcess::terminate() {
    return signal_group(SIGTERM);
}

IoResult<void> ChildProcess::kill() {
    return signal_group(SIGKILL);
}

std::vector<std::string> current_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

}  // namespace pellix::platform

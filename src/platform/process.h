#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

// Child processes. A child is started from an argument vector and a complete environment, never
// through a shell and never with a PATH search, in its own process group so that it and everything
// it starts can be stopped together.
namespace pellix::platform {

// What one standard stream of the child is connected to.
enum class ChildStream {
    null,     // /dev/null
    pipe,     // a pipe whose other end the parent takes from ChildProcess
    inherit,  // the parent's own stream
};

struct SpawnOptions {
    // The program to start. Used as it stands: an absolute path, or a path relative to the
    // parent's working folder; no PATH search.
    std::filesystem::path program;
    // When set, the program is started from this open descriptor instead of by name (execveat with
    // AT_EMPTY_PATH), so that the file examined through the descriptor is the file that runs; a
    // name swapped in after the check has no effect. `program` still gives argv[0].
    int program_fd = -1;
    // argv[1..]. argv[0] is `program` as text.
    std::vector<std::string> arguments;
    // The child's whole environment as "NAME=value" entries; nothing is inherited beyond it.
    std::vector<std::string> environment;
    // The child's working folder; empty keeps the parent's.
    std::filesystem::path working_dir;
    ChildStream stdin_stream = ChildStream::null;
    ChildStream stdout_stream = ChildStream::pipe;
    ChildStream stderr_stream = ChildStream::pipe;
};

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
    std::optional<int> code;
    std::optional<int> signal;

    bool success() const { return code == 0; }
    bool operator==(const ExitStatus&) const = default;
};

// A started child process and the parent's ends of its pipes. Dropping a child that has not been
// reaped kills its whole process group and reaps it, so no child outlives an abandoned owner.
class ChildProcess {
  public:
    // Starts the child. The failure of the exec itself (a missing program, no permission, a bad
    // working folder) is reported here as the child's errno, not as an exit status.
    static IoResult<ChildProcess> spawn(const SpawnOptions& options);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // The child's process group (the same number as its pid).
    pid_t process_group() const { return pid_; }

    // The parent's end of a piped stream; empty when the stream is not piped or was taken already.
    UniqueFd take_stdin() { return std::move(stdin_); }
    UniqueFd take_stdout() { return std::move(stdout_); }
    UniqueFd take_stderr() { return std::move(stderr_); }

    // The exit status when the child has ended (reaping it), nullopt while it runs.
    IoResult<std::optional<ExitStatus>> try_wait();
    // Waits until the child ends or `deadline` passes; nullopt when it still runs at the deadline.
    IoResult<std::optional<ExitStatus>> wait_until(std::chrono::steady_clock::time_point deadline);
    IoResult<ExitStatus> wait();
    // The status once reaped.
    const std::optional<ExitStatus>& exit_status() const { return status_; }

    // SIGTERM to the whole process group: a request to end.
    IoResult<void> terminate();
    // SIGKILL to the whole process group.
    IoResult<void> kill();

  private:
    ChildProcess(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
    IoResult<void> signal_group(int signal);
    void abandon() noexcept;

    pid_t pid_ = -1;
    UniqueFd pidfd_;  // a pidfd when the kernel offers one, for waiting with a time-out
    UniqueFd stdin_;
    UniqueFd stdout_;
    UniqueFd stderr_;
    std::optional<ExitStatus> status_;
};

// The launcher's own environment as "NAME=value" entries, in the order the process holds them.
std::vector<std::string> current_environment();

}  // namespace pellix::platform

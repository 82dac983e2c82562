#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"

// The game's arguments carry the access token, and every local user can read a process's command
// line. Java 9 and later read arguments from an "@file" instead: the arguments go into a file only
// the user can read, and the command line holds just its name.
namespace pellix::launch {

inline constexpr std::uint32_t kArgumentFileMinJavaMajor = 9;

// The quoted form Java's launcher reads back as exactly these arguments: each one in double quotes
// on its own line, with "\", '"', line feed and carriage return escaped.
std::string encode_argument_file(std::span<const std::string> arguments);

// A written argument file; removed when dropped unless removed before.
class ArgumentFile {
  public:
    explicit ArgumentFile(std::filesystem::path path) : path_(std::move(path)) {}
    ArgumentFile(ArgumentFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    ArgumentFile& operator=(ArgumentFile&& other) noexcept;
    ArgumentFile(const ArgumentFile&) = delete;
    ArgumentFile& operator=(const ArgumentFile&) = delete;
    ~ArgumentFile() { remove(); }

    const std::filesystem::path& path() const { return path_; }
    // Removes the file; later calls do nothing. A failure leaves nothing to retry.
    void remove() noexcept;

  private:
    std::filesystem::path path_;
};

// Writes "launch-<uuid>.args" into `folder` (created when missing), readable and writable by the
// user only from before its first byte.
core::Result<ArgumentFile> write_argument_file(const std::filesystem::path& folder,
                                               std::span<const std::string> arguments);

// A game start removes its file at the first output line, at exit or after 30 s at the latest; one
// still there two minutes after it was written was left by a launcher that ended first. Removes those
// "launch-<uuid>.args" files from `folder` (regular files only); answers how many it removed.
inline constexpr std::chrono::minutes kStaleArgumentFileAge{2};
std::size_t remove_stale_argument_files(
    const std::filesystem::path& folder,
    std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

// The arguments the Java program is started with, and the file they refer to while it must exist.
struct ProcessArguments {
    std::vector<std::string> arguments;
    std::optional<ArgumentFile> file;
};

// For Java 9 and later the single argument "@<file>" with everything in the file; for older Java the
// arguments as they are.
core::Result<ProcessArguments> prepare_process_arguments(std::uint32_t java_major,
                                                         std::vector<std::string> arguments,
                                                         const std::filesystem::path& folder);

}  // namespace pellix::launch

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The lines of a game's output that explain a mod-loading failure, collected from the first line
// that names such a failure on.
namespace pellix::launch {

inline constexpr std::size_t kCrashSummaryLines = 24;
inline constexpr std::uint64_t kCrashSummaryBytes = 6144;
inline constexpr std::size_t kCrashSummaryLineChars = 1024;

struct CrashSummary {
    std::vector<std::string> lines;
    std::uint64_t bytes = 0;  // UTF-8 length of `lines` together
    bool failure_seen = false;
};

// Looks at one output line: a failure phrase (any letter case) sets `failure_seen`; from then on the
// line, trimmed, is kept (its first 1024 characters) unless it is empty or a stack frame ("at …",
// "\tat "), while fewer than 24 lines and at most 6144 bytes are held.
void add_crash_summary_line(CrashSummary& summary, std::string_view line);

}  // namespace pellix::launch

/*
 * Gathers, line by line, the part of a game's output that explains a mod-loading failure. Nothing
 * is kept until a line holds one of the known phrases; from then on `failure_seen` stays set in
 * the caller's summary, so lines must be fed in output order.
 */
#include "launch/crash_summary.h"

#include <algorithm>
#include <array>

#include "core/utf8.h"

namespace pellix::launch {
namespace {

bool names_failure(std::string_view line) {
    std::string lower(line);
    // Folds ASCII letters alone, whatever the locale, so a phrase added below must be written in
    // lower case to match.
    std::ranges::transform(lower, lower.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    static constexpr std::array<std::string_view, 6> kPhrases{
        "incompatible mods found",    "incompatible mod set",
        "mod resolution encountered", "missing or unsupported mandatory dependencies",
        "modloadingexception",        "loading errors encountered"};
    return std::ranges::any_of(kPhrases,
                               [&](std::string_view p) { return lower.find(p) != std::string::npos; });
}

}  // namespace

void add_crash_summary_line(CrashSummary& summary, std::string_view line) {
    if (names_failure(line)) summary.failure_seen = true;
    if (!summary.failure_seen || summary.lines.size() >= kCrashSummaryLines ||
        summary.bytes >= kCrashSummaryBytes)
        return;
    const std::string_view trimmed = core::trim_unicode_whitespace(line);
    if (trimmed.empty() || trimmed.starts_with("at ") || trimmed.find("\tat ") != std::string_view::npos)
        return;
    const std::string_view kept =
        trimmed.substr(0, core::utf8_prefix_length(trimmed, kCrashSummaryLineChars));
    // A line that would pass the limit is dropped whole: with 6000 bytes held, 200 more are
    // refused, yet a later line of 100 still fits.
    if (summary.bytes + kept.size() > kCrashSummaryBytes) return;
    summary.lines.emplace_back(kept);
    summary.bytes += kept.size();
}

}  // namespace pellix::launch

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix::launch {

// Splits text into words the way a POSIX shell does before any expansion: blanks (space, tab, line
// feed) separate words; single quotes keep everything up to the next single quote; double quotes keep
// everything but let a backslash escape "$", "`", "\"", "\\" and a line feed; outside quotes a
// backslash keeps the next character, and a backslash before a line feed joins the lines. Nothing is
// expanded: "$", "${...}", "*" and "~" stay as they are, and nothing is ever run. Empty when a quote
// is not closed or the text ends in a lone backslash.
std::optional<std::vector<std::string>> split_shell_words(std::string_view text);

}  // namespace pellix::launch

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellix::core {

// Turns bytes into UTF-8 text: every ill-formed sequence (each maximal invalid subpart) becomes
// U+FFFD. Well-formed input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// The byte length of the first `max_chars` Unicode scalar values of well-formed UTF-8 text (the whole
// length when it holds fewer). On ill-formed input every byte that is not a continuation byte counts
// as the start of a character.
std::size_t utf8_prefix_length(std::string_view text, std::size_t max_chars);

// Decodes the well-formed UTF-8 sequence at `at` and moves `at` past it; nullopt (with `at` left
// where it was) for an ill-formed one: overlong forms, surrogates and values above U+10FFFF included.
std::optional<char32_t> utf8_next_code_point(std::string_view text, std::size_t& at);

}  // namespace pellix::core

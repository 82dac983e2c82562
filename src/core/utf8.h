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

// Unicode White_Space: tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
constexpr bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The text without Unicode white space at either end; trimming stops at an ill-formed sequence.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace pellix::core

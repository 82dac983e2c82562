#pragma once

#include <cstddef>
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

}  // namespace pellix::core

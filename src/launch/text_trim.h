#pragma once

#include <string_view>

namespace pellix::launch {

// The text without Unicode white space (White_Space code points: tab to carriage return, space,
// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace pellix::launch

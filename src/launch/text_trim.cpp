#include "launch/text_trim.h"

#include <optional>

#include "core/utf8.h"

namespace pellix::launch {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
    // From the front: skip white code points.
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t at = begin;
        const std::optional<char32_t> c = core::utf8_next_code_point(text, at);
        if (!c || !is_white_space(*c)) break;
        begin = at;
    }
    // From the back: find the start of the last code point and test it.
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t at = start;
        const std::optional<char32_t> c = core::utf8_next_code_point(text, at);
        if (!c || at != end || !is_white_space(*c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace pellix::launch

/*
 * Repairs, decodes, measures and trims UTF-8 held in plain byte strings. Repair and decoding take
 * the sequence length and second-byte range from one lead-byte table, so they agree on what is
 * well formed. They differ on failure: repair consumes the bad bytes and writes a replacement,
 * while decoding leaves the position alone. Trimming is built on the decoder and returns a view
 * into the caller's text.
 */
#include "core/utf8.h"

namespace pellix::core {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// For a lead byte, the sequence length and the allowed range of the second byte; length 0 for a
// byte that cannot start a sequence. The narrowed ranges exclude overlong forms, surrogates and
// values above U+10FFFF.
struct Lead {
    std::size_t length;
    unsigned char low;
    unsigned char high;
};

// C0 and C1 could only begin overlong forms of ASCII, so they end at length 0 like continuation
// bytes and F5 upward. ED must be tested before the E1 to EF range, which contains it and would
// admit surrogates.
Lead lead_of(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
    if (byte == 0xE0) return {3, 0xA0, 0xBF};
    if (byte == 0xED) return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
    if (byte == 0xF0) return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
    if (byte == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        const Lead lead = lead_of(byte);
        // Stops at the first byte that does not fit, which is then read again as a possible lead:
        // E2 82 41 gives one replacement followed by "A".
        std::size_t end = i + 1;
        bool valid = lead.length != 0;
        if (valid) {
            for (std::size_t k = 1; k < lead.length; ++k, ++end) {
                if (end >= bytes.size()) {
                    valid = false;
                    break;
                }
                const auto next = static_cast<unsigned char>(bytes[end]);
                const bool ok = k == 1 ? (next >= lead.low && next <= lead.high) : is_continuation(next);
                if (!ok) {
                    valid = false;
                    break;
                }
            }
        }
        if (valid)
            out.append(bytes.substr(i, end - i));
        else
            out.append(kReplacement);
        i = end;
    }
    return out;
}

std::optional<char32_t> utf8_next_code_point(std::string_view text, std::size_t& at) {
    const auto first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) {
        ++at;
        return first;
    }
    const Lead lead = lead_of(first);
    if (lead.length == 0 || at + lead.length > text.size()) return std::nullopt;
    // The mask keeps the lead's payload bits, 0x0F for length 3. E2 82 AC builds up as 0x2, 0x82,
    // 0x20AC.
    char32_t value = first & (0x7F >> lead.length);
    for (std::size_t k = 1; k < lead.length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        const bool ok = k == 1 ? (next >= lead.low && next <= lead.high) : is_continuation(next);
        if (!ok) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    at += lead.length;
    return value;
}

std::size_t utf8_prefix_length(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
        // Tested before counting, so the cut falls after the last kept character's continuation
        // bytes: "aéb" with a maximum of 2 gives 3.
        if (chars == max_chars) return i;
        ++chars;
    }
    return text.size();
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    // From the front: skip white code points.
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t at = begin;
        const std::optional<char32_t> c = utf8_next_code_point(text, at);
        if (!c || !is_unicode_white_space(*c)) break;
        begin = at;
    }
    // From the back: find the start of the last code point and test it.
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t at = start;
        const std::optional<char32_t> c = utf8_next_code_point(text, at);
        // The decoded character must reach exactly to end. In "x", space, 0x80 the step back lands
        // on the space, but the stray byte after it stops the trimming.
        if (!c || at != end || !is_unicode_white_space(*c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace pellix::core

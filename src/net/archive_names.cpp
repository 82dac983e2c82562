#include "net/archive_names.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace pellix::net::archive_names {

namespace {

// The C.UTF-8 locale carries the Unicode case tables; without it only ASCII is lower-cased.
locale_t unicode_locale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// Decodes one well-formed UTF-8 sequence at `text[at]`; returns its length, or 0 when ill-formed.
std::size_t decode(std::string_view text, std::size_t at, char32_t& out) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return length;
}

void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

char32_t lower_char(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    const locale_t locale = unicode_locale();
    if (locale == static_cast<locale_t>(nullptr)) return c;
    const auto lowered = ::towlower_l(static_cast<wint_t>(c), locale);
    return static_cast<char32_t>(lowered);
}

}  // namespace

std::string_view strip_zip_name(std::string_view stored) {
    while (!stored.empty() && stored.back() == '/')
        stored.remove_suffix(1);
    return stored;
}

std::string_view strip_tar_name(std::string_view stored) {
    for (;;) {
        if (stored.starts_with("./")) {
            stored.remove_prefix(2);
        } else if (stored == ".") {
            stored = {};
        } else {
            break;
        }
    }
    return strip_zip_name(stored);
}

std::string lower_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t at = 0;
    while (at < name.size()) {
        char32_t c = 0;
        const std::size_t length = decode(name, at, c);
        if (length == 0) {
            out.push_back(name[at]);
            ++at;
            continue;
        }
        encode(lower_char(c), out);
        at += length;
    }
    return out;
}

bool link_stays_inside(std::string_view entry_name, std::string_view target) {
    if (target.empty() || target.front() == '/' || target.find('\\') != std::string_view::npos) return false;
    std::size_t depth = 0;
    for (const char c : entry_name)
        if (c == '/') ++depth;

    bool descending = false;
    std::size_t start = 0;
    while (start <= target.size()) {
        const std::size_t end = std::min(target.find('/', start), target.size());
        const std::string_view part = target.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part != "..") {
            descending = true;
            continue;
        }
        if (descending || depth == 0) return false;
        --depth;
    }
    return true;
}

}  // namespace pellix::net::archive_names

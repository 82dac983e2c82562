/*
 * Normalises archive entry names and judges link targets by text alone, without touching the disk.
 * The two strip functions return views into the caller's string, so that string must outlive the
 * result. Lower-casing decodes one code point at a time, maps it through a shared C.UTF-8 locale
 * and encodes it again. The link check expects a name already stripped, because it counts slashes
 * to learn the entry's depth.
 */
#include "net/archive_names.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "core/utf8.h"

namespace pellix::net::archive_names {

namespace {

// The C.UTF-8 locale carries the Unicode case tables; without it only ASCII is lower-cased.
locale_t unicode_locale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// The leading byte carries the length mark and the top bits, each later byte six more: U+00E9
// becomes C3 A9.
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

// Repeats until nothing more comes off, so "././lib/" gives "lib", while "./" and "." give an
// empty name.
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
        // A byte that does not decode is copied and stepped over singly, so the loop still
        // advances.
        const auto c = core::utf8_next_code_point(name, at);
        if (!c) {
            out.push_back(name[at]);
            ++at;
            continue;
        }
        encode(lower_char(*c), out);
    }
    return out;
}

bool link_stays_inside(std::string_view entry_name, std::string_view target) {
    if (target.empty() || target.front() == '/' || target.find('\\') != std::string_view::npos) return false;
    std::size_t depth = 0;
    for (const char c : entry_name)
        if (c == '/') ++depth;

    // From "a/b/link" the depth is 2, so "../../x" passes and "../../../x" is refused; "x/../y" is
    // refused whatever the depth.
    bool descending = false;
    std::size_t start = 0;
    while (start <= target.size()) {
        const std::size_t end = std::min(target.find('/', start), target.size());
        const std::string_view part = target.substr(start, end - start);
        // After the last part this passes the target's size, which ends the loop.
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

#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace pellix::core {

// Every `from` in `text` becomes `to`, found from left to right; what `to` brings in is never
// searched again. An empty `from` changes nothing.
inline void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::string out;
    std::size_t rest = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, rest)) {
        out.append(text, rest, at - rest);
        out.append(to);
        rest = at + from.size();
    }
    if (rest == 0) return;
    out.append(text, rest, std::string::npos);
    text = std::move(out);
}

}  // namespace pellix::core

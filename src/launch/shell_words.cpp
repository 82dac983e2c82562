/*
 * Walks the text once with the index i, where each branch consumes one construct and leaves i on
 * the first unread character. Quoted and unquoted pieces that touch gather in the same word until
 * a blank or the end of the text pushes it.
 */
#include "launch/shell_words.h"

#include <utility>

namespace pellix::launch {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool escapable_in_double_quotes(char c) {
    return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

}  // namespace

std::optional<std::vector<std::string>> split_shell_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;  // a quoted empty string is still a word
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (is_blank(c)) {
            // The exchange leaves the word empty for the next one. In a run of blanks only the
            // first pushes, since in_word is false after it.
            if (in_word) words.push_back(std::exchange(word, {}));
            in_word = false;
            ++i;
        } else if (c == '\\') {
            if (i + 1 >= text.size()) return std::nullopt;
            // A joined line adds no character and starts no word, so a, backslash, line feed, b
            // gives the one word ab.
            if (text[i + 1] != '\n') {
                word.push_back(text[i + 1]);
                in_word = true;
            }
            i += 2;
        } else if (c == '\'') {
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            word.append(text.substr(i + 1, close - i - 1));
            in_word = true;
            i = close + 1;
        } else if (c == '"') {
            in_word = true;
            ++i;
            while (true) {
                if (i >= text.size()) return std::nullopt;
                const char q = text[i];
                if (q == '"') {
                    ++i;
                    break;
                }
                // Before any other character the backslash is kept: "\d" in the quotes yields both
                // the backslash and the d.
                if (q == '\\' && i + 1 < text.size() && escapable_in_double_quotes(text[i + 1])) {
                    if (text[i + 1] != '\n') word.push_back(text[i + 1]);
                    i += 2;
                    continue;
                }
                word.push_back(q);
                ++i;
            }
        } else {
            word.push_back(c);
            in_word = true;
            ++i;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

}  // namespace pellix::launch

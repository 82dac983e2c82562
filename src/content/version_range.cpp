/*
 * Decides whether a version meets a requirement written in Fabric or Maven syntax. The version is
 * parsed once, then the requirement is cut into alternatives or bracketed ranges, and those into
 * single bounds that are all settled by compare. Answers have three values: true, false, and
 * nullopt for text that cannot be read, and each level has its own rule for combining them.
 * Callers must keep nullopt apart from false, since it means unknown and not unmet. The functions
 * work on views into the caller's text and share no state.
 */
#include "content/version_range.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace pellix::content {

namespace {

// A dotted release number with an optional pre-release tag ("1.20.5-pre1"). A missing tag is a
// release, above every pre-release of the same number; an empty tag ("1.21-") stands below all of
// them, as Fabric writes the lowest version of a line. Build metadata after "+" is ignored.
struct Version {
    // Holds at least one number after a successful parse; next_line relies on that. Numbers left
    // out at the end count as zero in compare.
    std::vector<std::uint64_t> numbers;
    std::optional<std::string> pre;
};

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Accepts digits only, with no sign or space. The limit of 18 digits keeps the value well inside
// 64 bits, so next_line can add one without overflow.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<Version> parse_version(std::string_view text) {
    text = trim(text);
    // Build metadata goes first, so a dash inside it is not taken for the start of a pre-release
    // tag: "1.20+a-b" is the release 1.20.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
    Version out;
    // The first dash splits the text and later ones stay in the tag: "1.0-beta-2" has the numbers
    // 1 and 0 and the tag "beta-2".
    const auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        out.pre = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
    }
    while (true) {
        const auto dot = text.find('.');
        const auto number = parse_number(text.substr(0, dot));
        // An empty part fails here too, so "1..2", "1." and an empty text are unreadable.
        if (!number) return std::nullopt;
        out.numbers.push_back(*number);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return out;
}

std::vector<std::string_view> identifiers(std::string_view tag) {
    std::vector<std::string_view> out;
    // An empty tag has no identifiers, which makes it a prefix of every other tag and so the
    // lowest. As one empty word it would stand above a numeric tag such as "1".
    if (tag.empty()) return out;
    while (true) {
        const auto dot = tag.find('.');
        out.push_back(tag.substr(0, dot));
        if (dot == std::string_view::npos) return out;
        tag.remove_prefix(dot + 1);
    }
}

// Compares pre-release tags identifier by identifier: numbers by value and below words, words by
// their bytes, and a tag that is a prefix of another below it.
int compare_pre(std::string_view a, std::string_view b) {
    const auto left = identifiers(a);
    const auto right = identifiers(b);
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        const auto x = parse_number(left[i]);
        const auto y = parse_number(right[i]);
        // Two numbers compare by value, so "pre.2" is below "pre.10", although as text it would be
        // above.
        if (x && y) {
            if (*x != *y) return *x < *y ? -1 : 1;
        } else if (x || y) {
            return x ? -1 : 1;
        } else if (const int order = left[i].compare(right[i]); order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

int compare(const Version& a, const Version& b) {
    const std::size_t length = std::max(a.numbers.size(), b.numbers.size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint64_t x = i < a.numbers.size() ? a.numbers[i] : 0;
        const std::uint64_t y = i < b.numbers.size() ? b.numbers[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.pre.has_value() != b.pre.has_value()) return a.pre ? -1 : 1;
    if (!a.pre) return 0;
    return compare_pre(*a.pre, *b.pre);
}

// The first version of the next line after keeping `kept` leading numbers: 1.20.1 kept 2 gives
// 1.21-, the lowest version that no longer belongs to 1.20.
Version next_line(const std::vector<std::uint64_t>& numbers, std::size_t kept) {
    // `kept` must be at least 1 and at most the count of `numbers`, since the last kept number is
    // raised. The empty tag matters: with a plain 1.21 as the excluded upper bound, 1.21-pre1
    // would still count as 1.20.
    Version out;
    out.numbers.assign(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(kept));
    ++out.numbers.back();
    out.pre = std::string();
    return out;
}

bool is_wildcard(std::string_view part) {
    return part == "x" || part == "X" || part == "*";
}

// One Fabric predicate such as ">=1.20", "~1.20.1" or "1.20.x".
std::optional<bool> fabric_predicate(std::string_view term, const Version& version) {
    if (term == "*") return true;
    std::string_view op;
    // The two-character operators come before their one-character beginnings; otherwise ">=1.20"
    // would be read as ">" followed by "=1.20".
    for (std::string_view candidate : {">=", "<=", ">", "<", "=", "~", "^"}) {
        if (term.starts_with(candidate)) {
            op = candidate;
            break;
        }
    }
    std::string_view rest = term.substr(op.size());
    // "1.20.x": the numbers before the wildcard fix the line.
    std::vector<std::uint64_t> fixed;
    bool wildcard = false;
    for (std::string_view left = rest;;) {
        const auto dot = left.find('.');
        const std::string_view part = left.substr(0, dot);
        if (is_wildcard(part)) {
            // A wildcard may be followed by nothing or by exactly one more wildcard: "1.x" and
            // "1.x.x" are read alike, while "1.x.5" is unreadable.
            wildcard = dot == std::string_view::npos || is_wildcard(left.substr(dot + 1));
            if (!wildcard) return std::nullopt;
            break;
        }
        if (dot == std::string_view::npos) break;
        const auto number = parse_number(part);
        // A part such as "21-rc" in "1.21-rc.1" is no plain number, so the search for a wildcard
        // ends and parse_version reads the whole term.
        if (!number) break;
        fixed.push_back(*number);
        left.remove_prefix(dot + 1);
    }
    if (wildcard) {
        // A wildcard already describes a range, so an ordering operator in front of it, as in
        // ">=1.20.x", is unreadable.
        if (!op.empty() && op != "=") return std::nullopt;
        if (fixed.empty()) return true;
        // The empty tag lets the pre-releases of the line's first version in: "1.20.x" runs from
        // 1.20- up to but not including 1.21-, so 1.20-pre1 meets it.
        Version low{fixed, std::string()};
        return compare(version, low) >= 0 && compare(version, next_line(fixed, fixed.size())) < 0;
    }
    const auto bound = parse_version(rest);
    if (!bound) return std::nullopt;
    const int order = compare(version, *bound);
    if (op == ">=") return order >= 0;
    if (op == "<=") return order <= 0;
    if (op == ">") return order > 0;
    if (op == "<") return order < 0;
    if (op == "~" || op == "^") {
        // "~1.20.1" keeps two numbers and ends before 1.21-, "^1.20.1" keeps one and ends before
        // 2-. With a single number, "~1" also keeps one, as there is no second number to keep.
        const std::size_t kept = op == "~" ? std::min<std::size_t>(2, bound->numbers.size()) : 1;
        return order >= 0 && compare(version, next_line(bound->numbers, kept)) < 0;
    }
    return order == 0;
}

// All terms separated by blanks must hold. One unmet term settles the answer as false even beside
// an unreadable one; without an unmet term, an unreadable one makes the result unknown. An
// alternative with no terms is met.
std::optional<bool> fabric_alternative(std::string_view alternative, const Version& version) {
    bool any_term = false;
    bool all = true;
    bool unreadable = false;
    while (true) {
        alternative = trim(alternative);
        if (alternative.empty()) break;
        const auto space = alternative.find_first_of(" \t");
        const auto met = fabric_predicate(alternative.substr(0, space), version);
        any_term = true;
        if (!met) {
            unreadable = true;
        } else if (!*met) {
            all = false;
        }
        if (space == std::string_view::npos) break;
        alternative.remove_prefix(space);
    }
    if (!any_term) return true;
    if (!all) return false;
    if (unreadable) return std::nullopt;
    return true;
}

// One met alternative is enough, whatever the others are. Failing that, an unreadable alternative
// outweighs the unmet ones, because it might have been the one that holds.
std::optional<bool> fabric_satisfies(std::string_view requirement, const Version& version) {
    bool unreadable = false;
    while (true) {
        const auto bar = requirement.find("||");
        const auto met = fabric_alternative(requirement.substr(0, bar), version);
        if (met && *met) return true;
        if (!met) unreadable = true;
        if (bar == std::string_view::npos) break;
        requirement.remove_prefix(bar + 2);
    }
    if (unreadable) return std::nullopt;
    return false;
}

// One bracketed Maven range, without its brackets: "1.20,1.21" or "1.20.1".
std::optional<bool> maven_range(char open, std::string_view inside, char close, const Version& version) {
    const auto comma = inside.find(',');
    if (comma == std::string_view::npos) {
        // A lone version means exactly that version and needs square brackets on both sides;
        // "(1.20.1)" is unreadable.
        if (open != '[' || close != ']') return std::nullopt;
        const auto exact = parse_version(inside);
        if (!exact) return std::nullopt;
        return compare(version, *exact) == 0;
    }
    const std::string_view low_text = trim(inside.substr(0, comma));
    const std::string_view high_text = trim(inside.substr(comma + 1));
    // Both bounds are parsed even when the lower one already fails, so an unreadable upper bound
    // gives nullopt and not false. An empty side is unbounded: "[1.20,)" takes 1.20 and everything
    // above.
    bool met = true;
    if (!low_text.empty()) {
        const auto low = parse_version(low_text);
        if (!low) return std::nullopt;
        const int order = compare(version, *low);
        met = met && (open == '[' ? order >= 0 : order > 0);
    }
    if (!high_text.empty()) {
        const auto high = parse_version(high_text);
        if (!high) return std::nullopt;
        const int order = compare(version, *high);
        met = met && (close == ']' ? order <= 0 : order < 0);
    }
    return met;
}

std::optional<bool> maven_satisfies(std::string_view requirement, const Version& version) {
    requirement = trim(requirement);
    if (requirement == "*") return true;
    // In Maven a version without brackets is a recommendation and not a limit, so any readable one
    // is met whatever `version` is.
    if (!requirement.starts_with('[') && !requirement.starts_with('(')) {
        if (!parse_version(requirement)) return std::nullopt;
        return true;
    }
    // The ranges form a union: "[1.18,1.19),[1.20,)" is met by 1.18.2 and 1.20.1 but not by 1.19.
    // Unlike in the Fabric form, one unreadable range makes the whole answer unknown, even after
    // another range was met.
    bool any = false;
    while (!requirement.empty()) {
        const char open = requirement.front();
        if (open != '[' && open != '(') return std::nullopt;
        // The first closing bracket of either kind ends the range, so the opening and closing
        // kinds may differ, as in "[1.20,1.21)".
        const auto end = requirement.find_first_of("])");
        if (end == std::string_view::npos) return std::nullopt;
        const auto met = maven_range(open, requirement.substr(1, end - 1), requirement[end], version);
        if (!met) return std::nullopt;
        any = any || *met;
        requirement = trim(requirement.substr(end + 1));
        if (requirement.starts_with(',')) requirement = trim(requirement.substr(1));
    }
    return any;
}

}  // namespace

std::optional<bool> version_satisfies(std::string_view requirement, std::string_view version,
                                      RangeSyntax syntax) {
    // Tested before the version is parsed, so an empty requirement is met even by an unreadable
    // version, while "*" with such a version gives nullopt.
    if (trim(requirement).empty()) return true;
    const auto parsed = parse_version(version);
    if (!parsed) return std::nullopt;
    return syntax == RangeSyntax::fabric ? fabric_satisfies(requirement, *parsed)
                                         : maven_satisfies(requirement, *parsed);
}

}  // namespace pellix::content

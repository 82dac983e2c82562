#include "java/java_installation.h"

#include <charconv>
#include <limits>
#include <vector>

namespace pellix::java {

namespace {

std::string_view trim_white_space(std::string_view text) {
    constexpr std::string_view kWhite = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kWhite);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kWhite);
    return text.substr(first, last - first + 1);
}

// Digits only, within 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

nlohmann::ordered_json java_installation_to_json(const JavaInstallation& installation) {
    return core::fields_to_json<nlohmann::ordered_json>(installation);
}

std::string serialize_java_installation(const JavaInstallation& installation) {
    // The texts are valid UTF-8 (paths and probe output are converted with replacement).
    return core::fields_to_json_text(installation);
}

std::optional<std::string> read_java_property(std::string_view listing, std::string_view key) {
    std::size_t start = 0;
    while (start <= listing.size()) {
        const std::size_t end = std::min(listing.find('\n', start), listing.size());
        const std::string_view line = trim_white_space(listing.substr(start, end - start));
        if (line.size() >= key.size() + 3 && line.starts_with(key) && line.substr(key.size(), 3) == " = ")
            return std::string(line.substr(key.size() + 3));
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> java_major_version(std::string_view version) {
    while (!version.empty() && version.front() == '"')
        version.remove_prefix(1);
    while (!version.empty() && version.back() == '"')
        version.remove_suffix(1);
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= version.size(); ++i) {
        if (i == version.size() || version[i] == '.' || version[i] == '_' || version[i] == '-' ||
            version[i] == '+') {
            fields.push_back(version.substr(start, i - start));
            start = i + 1;
        }
    }
    const auto first = parse_u32(fields.front());
    if (!first) return std::nullopt;
    if (*first != 1) return first;
    if (fields.size() < 2) return std::nullopt;
    return parse_u32(fields[1]);
}

bool is_x64_architecture(std::string_view architecture) {
    return architecture == "amd64" || architecture == "x86_64";
}

}  // namespace pellix::java

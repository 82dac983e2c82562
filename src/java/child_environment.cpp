#include "java/child_environment.h"

#include <array>

#include "platform/process.h"

namespace pellix::java {

namespace {

constexpr std::array<std::string_view, 9> kCredentialWords = {
    "TOKEN", "SECRET", "PASSWORD", "PASSWD", "COOKIE", "API_KEY", "APIKEY", "CREDENTIAL", "AUTHORIZATION"};

constexpr std::array<std::string_view, 10> kRemovedNames = {"CLASSPATH",
                                                            "SSH_AUTH_SOCK",
                                                            "_JAVA_OPTIONS",
                                                            "JDK_JAVA_OPTIONS",
                                                            "AWS_ACCESS_KEY_ID",
                                                            "JAVA_TOOL_OPTIONS",
                                                            "PELLIX_CURSEFORGE_PROXY_URL",
                                                            "PELLIX_CURSEFORGE_DIRECT_API",
                                                            "LD_PRELOAD",
                                                            "LD_AUDIT"};

std::string ascii_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool is_scheme_char(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

bool is_url_with_password(std::string_view value) {
    const auto separator = value.find("://");
    if (separator == std::string_view::npos || separator == 0) return false;
    for (std::size_t i = 0; i < separator; ++i)
        if (!is_scheme_char(value[i], i == 0)) return false;
    std::string_view authority = value.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return false;
    return authority.substr(0, at).find(':') != std::string_view::npos;
}

bool is_scrubbed_variable(std::string_view name, std::string_view value) {
    if (is_url_with_password(value)) return true;
    const std::string upper = ascii_upper(name);
    for (const std::string_view word : kCredentialWords)
        if (upper.find(word) != std::string::npos) return true;
    for (const std::string_view removed : kRemovedNames)
        if (upper == removed) return true;
    return false;
}

std::vector<std::string> scrub_child_environment(std::span<const std::string> environment) {
    std::vector<std::string> kept;
    kept.reserve(environment.size());
    for (const std::string& entry : environment) {
        const auto equals = entry.find('=');
        const std::string_view name = std::string_view(entry).substr(0, equals);
        const std::string_view value =
            equals == std::string::npos ? std::string_view() : std::string_view(entry).substr(equals + 1);
        if (!is_scrubbed_variable(name, value)) kept.push_back(entry);
    }
    return kept;
}

std::vector<std::string> java_child_environment() {
    return scrub_child_environment(platform::current_environment());
}

}  // namespace pellix::java

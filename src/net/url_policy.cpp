/*
 * Decides which URLs may be requested, from the parsed URL alone and without any DNS lookup. The
 * first request and each redirect hop go through the same check. That check judges the URL's shape
 * and host name first, then the address if the host is a literal.
 */
#include "net/url_policy.h"

#include <array>

#include "net/ip_address.h"

namespace pellix::net {

namespace {

constexpr std::array<std::string_view, 5> kDeniedSuffixes = {".localhost", ".local", ".internal", ".home",
                                                             ".lan"};

// Expects a normalised host, since "LOCALHOST" or "printer.lan." would match none of these
// comparisons.
bool host_name_allowed(const std::string& host) {
    if (host.empty() || host == "localhost") return false;
    // Single-label names such as "router" are refused; the colon lets IPv6 literals through to the
    // address check.
    if (host.find_first_of(".:") == std::string::npos) return false;
    for (auto suffix : kDeniedSuffixes)
        if (host.ends_with(suffix)) return false;
    return true;
}

}  // namespace

core::Result<void> check_public_https_url(const Url& url) {
    const std::string host = normalise_host(url.host());
    const bool shape_ok = url.scheme() == "https" && !url.has_credentials() && url.port() == 443 &&
                          !url.has_fragment() && host_name_allowed(host);
    if (!shape_ok) return std::unexpected(core::BackendError(core::codes::kUnsafeUrl, kUnsafeUrlMessage));

    std::string_view literal = host;
    // IpAddress::parse gets the literal without brackets, "[::1]" as "::1".
    while (!literal.empty() && (literal.front() == '[' || literal.front() == ']'))
        literal.remove_prefix(1);
    while (!literal.empty() && (literal.back() == '[' || literal.back() == ']'))
        literal.remove_suffix(1);
    if (auto address = IpAddress::parse(literal); address && !is_public_ip(*address))
        return std::unexpected(core::BackendError(core::codes::kUnsafeUrl, kLocalDestinationMessage));
    return {};
}

std::expected<void, std::string> public_redirect_policy(const Url& next, std::span<const Url> visited) {
    // `visited` includes the first request: it holds four URLs at the fourth redirect, which
    // passes, and five at the fifth, which is refused.
    if (visited.size() > 4) return std::unexpected(std::string(kTooManyRedirectsMessage));
    if (!check_public_https_url(next)) return std::unexpected(std::string(kUnsafeRedirectMessage));
    return {};
}

}  // namespace pellix::net

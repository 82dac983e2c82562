#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "net/url.h"

namespace pellix::net {

inline constexpr std::string_view kUnsafeUrlMessage =
    "Download address must use public HTTPS without embedded credentials";
inline constexpr std::string_view kLocalDestinationMessage =
    "Local and internal network destinations are not allowed";
inline constexpr std::string_view kTooManyRedirectsMessage = "Too many download redirects";
inline constexpr std::string_view kUnsafeRedirectMessage = "Unsafe download redirect";

// The rule for every URL the backend requests: "https" on port 443, no user name or password, no
// fragment, and a host that is neither local by name nor a non-public address literal. Code
// "unsafe_url". Host names are judged again by their DNS answers when a client connects.
core::Result<void> check_public_https_url(const Url& url);

// A client's redirect hook: sees the next URL and the URLs requested so far in this chain (the
// first request's URL first), and either allows the hop or stops the request with a reason.
using RedirectPolicy =
    std::function<std::expected<void, std::string>(const Url& next, std::span<const Url> visited)>;

// Follows at most four redirects, each to a URL that passes check_public_https_url.
std::expected<void, std::string> public_redirect_policy(const Url& next, std::span<const Url> visited);

}  // namespace pellix::net

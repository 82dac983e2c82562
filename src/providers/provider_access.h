#pragma once

// What the requests of a content provider run with besides the backend, and the one rule by which
// a provider that asks us to slow down is asked again.

#include <array>
#include <chrono>
#include <optional>

#include "core/backend.h"
#include "core/error.h"
#include "core/runtime.h"
#include "net/endpoints.h"

namespace pellix::providers {

// The attempts a request gets when the service answers 429 Too Many Requests.
inline constexpr int kRateLimitAttempts = 3;

struct ProviderAccess {
    // The service addresses; tests keep the production names and map them to loopback.
    const net::Endpoints* endpoints = &net::production_endpoints();
    // The pauses before the second and the third attempt of a request answered with 429.
    std::array<std::chrono::milliseconds, 2> retry_pauses{std::chrono::seconds(1), std::chrono::seconds(2)};
    // The operation's cancel flag: a set flag ends a request, or the pause before the next one, with
    // "cancelled".
    std::optional<core::CancelFlag> cancel;
};

// Runs `request` (a callable returning a core::Result) up to kRateLimitAttempts times while it
// fails with "http_429", pausing as `access` says on the backend's clock. Every other outcome, and
// the last 429, is returned as it is: a refused request never turns into an answer.
template <class Request>
auto with_rate_limit_retry(core::Backend& backend, const ProviderAccess& access, Request&& request)
    -> decltype(request()) {
    for (int attempt = 0;; ++attempt) {
        auto outcome = request();
        if (outcome || outcome.error().code != core::codes::kHttp429 || attempt + 1 >= kRateLimitAttempts)
            return outcome;
        const auto pause = access.retry_pauses[static_cast<std::size_t>(attempt)];
        const core::CancelFlag flag = access.cancel.value_or(core::CancelFlag());
        if (flag.wait_for(pause, backend.clock)) return std::unexpected(core::cancelled_error());
    }
}

}  // namespace pellix::providers

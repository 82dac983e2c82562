#pragma once

// One HTTP client over libcurl: how it is built, its requests, responses and failures. The three
// clients the backend shares are in net/shared_clients.h.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/runtime.h"
#include "net/network_environment.h"
#include "net/url.h"
#include "net/url_policy.h"

namespace pellix::net {

// One header line. A sensitive value (a token, a key) is sent but never shown: it appears in no
// message and in no log, and it is not carried across a redirect to another origin.
struct HttpHeader {
    std::string name;
    std::string value;
    bool sensitive = false;
};

enum class HttpMethod { get, post };

struct HttpRequest {
    HttpMethod method = HttpMethod::get;
    Url url;
    // Added to the client's default headers; one of the same name (any case) replaces the default.
    std::vector<HttpHeader> headers;
    std::optional<std::string> body;
    // A time limit for this request on top of the client's own.
    std::optional<std::chrono::milliseconds> timeout;
    // A set flag ends the request with "cancelled" at its next progress check.
    std::optional<core::CancelFlag> cancel;
};

// The status and headers of the final response of a request.
struct ResponseHead {
    int status = 0;
    std::vector<HttpHeader> headers;
    // The exact body length announced in advance (Content-Length without a transfer coding).
    std::optional<std::uint64_t> content_length;
    // The URL that answered, after any redirects the client followed.
    Url url;

    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string_view> header(std::string_view name) const;
};

// Receives a response as it arrives. Redirects that the client follows itself never reach it.
class ResponseSink {
  public:
    virtual ~ResponseSink() = default;
    // The final response's status and headers are in. False ends the exchange without reading the
    // body; an error ends the request with that error.
    virtual core::Result<bool> on_head(const ResponseHead& head) = 0;
    // One piece of the body, in order. An error ends the request with that error.
    virtual core::Result<void> on_chunk(std::span<const char> chunk) = 0;
};

// How a link in the chain of causes of a client failure came about.
enum class HttpCauseKind { other, timeout };

struct HttpCause {
    HttpCauseKind kind = HttpCauseKind::other;
    std::string text;
};

// A failure of the HTTP client itself: building a client, resolving, connecting, a refused
// redirect, or the transfer. `description` is the one-line text; `causes` starts with the failure
// itself and goes inwards.
struct HttpFailure {
    std::string description;
    std::vector<HttpCause> causes;
};

// Code "timeout" when any link of the chain is a time-out, else "network"; the message is the
// failure's description (redacted by the error record).
core::BackendError map_http_error(const HttpFailure& failure);

class HttpClient;

// The settings a client is built from. Obtain one from http_client_builder.
class HttpClientBuilder {
  public:
    HttpClientBuilder& user_agent(std::string agent);
    HttpClientBuilder& default_header(HttpHeader header);
    // Limits the time to establish a connection; none leaves libcurl's own bound.
    HttpClientBuilder& connect_timeout(std::chrono::milliseconds limit);
    // Limits a whole request, from resolving the host until the last body byte, redirects included.
    HttpClientBuilder& timeout(std::chrono::milliseconds limit);
    HttpClientBuilder& redirect_policy(RedirectPolicy policy);
    // A redirect answer reaches the caller as the response.
    HttpClientBuilder& no_redirects();

    std::expected<HttpClient, HttpFailure> build() const;

  private:
    friend HttpClientBuilder http_client_builder(std::shared_ptr<const NetworkEnvironment> network);
    explicit HttpClientBuilder(std::shared_ptr<const NetworkEnvironment> network);

    std::shared_ptr<const NetworkEnvironment> network_;
    std::string user_agent_;
    std::vector<HttpHeader> default_headers_;
    std::optional<std::chrono::milliseconds> connect_timeout_;
    std::optional<std::chrono::milliseconds> timeout_;
    RedirectPolicy redirect_policy_;
};

// A builder that carries the program's network policy: the header Accept "*/*", redirects judged by
// public_redirect_policy, and every host resolved and every socket checked by `network`. The caller
// sets the user agent and time-outs and may turn redirects off.
HttpClientBuilder http_client_builder(std::shared_ptr<const NetworkEnvironment> network);

// An HTTPS client over libcurl. libcurl never follows a redirect itself and never resolves a name
// itself: hosts are resolved through the network environment and pinned, and every socket is
// checked before it connects. Copies share one client; it is safe to use from many threads at once
// and keeps its connections for reuse.
class HttpClient {
  public:
    // Sends the request, follows redirects as the client's policy allows and streams the final
    // response into `sink`. Returns the final head once the body has been read (or skipped at the
    // sink's wish). Client failures come back through map_http_error; the sink's own errors and
    // cancellation come back unchanged.
    core::Result<ResponseHead> send(const HttpRequest& request, ResponseSink& sink) const;

    struct Shared;

  private:
    friend class HttpClientBuilder;
    explicit HttpClient(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::shared_ptr<Shared> shared_;
};

}  // namespace pellix::net

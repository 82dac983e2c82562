#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "core/ascii.h"
#include "net/curl_global.h"
#include "platform/ip_socket.h"

namespace pellix::net {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kMaxIdleHandles = 8;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// A header name is an RFC 9110 token; a value holds no line break or NUL. Anything else could
// smuggle extra header lines into the request.
bool valid_header(const HttpHeader& header) {
    if (header.name.empty()) return false;
    for (unsigned char c : header.name) {
        const bool token =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!token) return false;
    }
    return header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

bool is_followed_redirect_status(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The host as the resolver wants it: no brackets, no trailing dots, lower case.
std::string resolver_host(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return normalise_host(host);
}

bool same_origin(const Url& a, const Url& b) {
    return a.scheme() == b.scheme() && resolver_host(a.host()) == resolver_host(b.host()) &&
           a.port() == b.port();
}

HttpFailure failure(std::string_view action, const Url& url, HttpCauseKind kind, std::string_view cause) {
    HttpFailure out;
    out.description = fmt::format("error {} {}: {}", action, url.display(), cause);
    out.causes.push_back({kind, out.description});
    out.causes.push_back({kind, std::string(cause)});
    return out;
}

// Header lists may hold a sensitive value (an API key): every line is overwritten with zeros
// before the list is freed.
struct SlistFree {
    void operator()(curl_slist* list) const {
        for (curl_slist* node = list; node != nullptr; node = node->next)
            if (node->data != nullptr)
                OPENSSL_cleanse(node->data, std::char_traits<char>::length(node->data));
        curl_slist_free_all(list);
    }
};

// Overwrites a text that held a sensitive header value, over its whole buffer.
void wipe_text(std::string& text) {
    if (text.capacity() > 0) OPENSSL_cleanse(text.data(), text.capacity());
    text.clear();
}
using Slist = std::unique_ptr<curl_slist, SlistFree>;

bool slist_append(Slist& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    list.reset(grown);
    return true;
}

struct Config {
    std::shared_ptr<const NetworkEnvironment> network;
    std::optional<std::string> trusted_certificates;
    std::string user_agent;
    std::vector<HttpHeader> default_headers;
    std::optional<milliseconds> connect_timeout;
    std::optional<milliseconds> timeout;
    RedirectPolicy redirect_policy;
};

}  // namespace

// A pooled transfer: an easy handle driven through a multi handle of its own, so that the wait
// for network activity can be bounded (see perform_transfer). The multi handle keeps the
// connections and TLS sessions for the next request that takes this transfer.
struct PooledTransfer {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
};

struct HttpClient::Shared {
    Config config;
    std::mutex mutex;
    std::vector<PooledTransfer> idle;

    ~Shared() {
        for (const PooledTransfer& transfer : idle)
            destroy(transfer);
    }

    static void destroy(const PooledTransfer& transfer) {
        if (transfer.easy != nullptr) curl_easy_cleanup(transfer.easy);
        if (transfer.multi != nullptr) curl_multi_cleanup(transfer.multi);
    }

    std::optional<PooledTransfer> acquire() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                PooledTransfer transfer = idle.back();
                idle.pop_back();
                return transfer;
            }
        }
        PooledTransfer transfer{curl_easy_init(), curl_multi_init()};
        if (transfer.easy == nullptr || transfer.multi == nullptr) {
            destroy(transfer);
            return std::nullopt;
        }
        return transfer;
    }

    // The handle goes back without any option of the finished request (callbacks, lists and the
    // error buffer all point into that request); its connections and TLS sessions stay.
    void release(const PooledTransfer& transfer) {
        curl_easy_reset(transfer.easy);
        std::lock_guard lock(mutex);
        if (idle.size() < kMaxIdleHandles) {
            idle.push_back(transfer);
            return;
        }
        destroy(transfer);
    }
};

namespace {

// One request/response exchange on one easy handle: no redirect is followed inside it.
struct Exchange {
    const Config& config;
    const HttpRequest& request;
    const Url& url;
    ResponseSink& sink;
    bool redirects_followed = false;

    ResponseHead head;
    bool head_delivered = false;
    bool stopped_at_head = false;
    bool redirect = false;
    std::string location;
    std::optional<core::BackendError> sink_error;
    std::optional<SocketAddress> refused_address;
    std::array<char, CURL_ERROR_SIZE> error_buffer{};

    Exchange(const Config& c, const HttpRequest& r, const Url& u, ResponseSink& s)
        : config(c), request(r), url(u), sink(s) {}

    void end_of_headers() {
        if (auto length = head.header("Content-Length"); length && !head.header("Transfer-Encoding")) {
            std::uint64_t value = 0;
            const std::string_view text = trim(*length);
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec == std::errc{} && end == text.data() + text.size()) head.content_length = value;
        }
    }

    // Returns false to stop the transfer.
    bool header_line(std::string_view line) {
        if (head_delivered) return true;  // trailers
        if (line.starts_with("HTTP/")) {
            head.headers.clear();
            head.content_length.reset();
            head.status = 0;
            const auto space = line.find(' ');
            if (space != std::string_view::npos) {
                const std::string_view code = line.substr(space + 1, 3);
                std::from_chars(code.data(), code.data() + code.size(), head.status);
            }
            return true;
        }
        line = trim(line);
        if (!line.empty()) {
            const auto colon = line.find(':');
            if (colon != std::string_view::npos)
                head.headers.push_back(
                    {std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
            return true;
        }
        if (head.status < 200) return true;  // an interim answer; the final one follows

        end_of_headers();
        if (redirects_followed && is_followed_redirect_status(head.status)) {
            if (auto target = head.header("Location")) {
                redirect = true;
                location = std::string(*target);
                return false;
            }
        }
        head_delivered = true;
        head.url = url;  // the sink may judge where the answer came from before any body byte
        auto wanted = sink.on_head(head);
        if (!wanted) {
            sink_error = std::move(wanted.error());
            return false;
        }
        if (!*wanted) {
            stopped_at_head = true;
            return false;
        }
        return true;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Exchange*>(user);
        const size_t length = size * count;
        return self->header_line(std::string_view(data, length)) ? length : 0;
    }

    static size_t on_body(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Exchange*>(user);
        const size_t length = size * count;
        if (!self->head_delivered) return CURL_WRITEFUNC_ERROR;
        if (auto taken = self->sink.on_chunk(std::span<const char>(data, length)); !taken) {
            self->sink_error = std::move(taken.error());
            return CURL_WRITEFUNC_ERROR;
        }
        return length;
    }

    static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<Exchange*>(user);
        return self->request.cancel && self->request.cancel->is_set() ? 1 : 0;
    }

    // Every socket libcurl wants is checked against the network environment first, whatever the
    // address came from: a pinned answer, a reused DNS cache entry, or libcurl's own lookup.
    static curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
        auto* self = static_cast<Exchange*>(user);
        auto target = from_sockaddr(&address->addr, address->addrlen);
        if (!target || !self->config.network->allows_connection(*target)) {
            self->refused_address = target.value_or(SocketAddress{});
            return CURL_SOCKET_BAD;
        }
        auto socket = platform::open_socket(address->family, address->socktype, address->protocol);
        return socket ? socket->release() : CURL_SOCKET_BAD;
    }
};

std::vector<HttpHeader> merged_headers(const Config& config, const HttpRequest& request) {
    std::vector<HttpHeader> headers = config.default_headers;
    for (const auto& header : request.headers) {
        std::erase_if(headers, [&](const HttpHeader& known) {
            return core::equal_ignoring_ascii_case(known.name, header.name);
        });
        headers.push_back(header);
    }
    return headers;
}

// The options that make libcurl speak HTTPS only, to the pinned addresses only, and leave
// redirects, proxies and every other outside influence out.
core::Result<void> configure(CURL* handle, Exchange& exchange, const Slist& headers, const Slist& resolve,
                             const Slist& connect_to, std::optional<milliseconds> remaining) {
    const Config& config = exchange.config;
    const HttpRequest& request = exchange.request;
    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(handle, option, value) == CURLE_OK;
    };

    set(CURLOPT_URL, exchange.url.text().c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PROXY, "");  // no proxy from the environment
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (config.trusted_certificates) {
        curl_blob blob{const_cast<char*>(config.trusted_certificates->data()),
                       config.trusted_certificates->size(), CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    set(CURLOPT_USERAGENT, config.user_agent.c_str());
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_RESOLVE, resolve.get());
    set(CURLOPT_CONNECT_TO, connect_to.get());
    // libcurl reads 0 as "no limit", so a limit that has all but run out still counts as 1 ms.
    auto as_option = [](milliseconds limit) {
        return static_cast<long>(std::max<milliseconds::rep>(limit.count(), 1));
    };
    if (remaining) set(CURLOPT_TIMEOUT_MS, as_option(*remaining));
    if (config.connect_timeout)
        set(CURLOPT_CONNECTTIMEOUT_MS,
            as_option(remaining ? std::min(*config.connect_timeout, *remaining) : *config.connect_timeout));
    set(CURLOPT_OPENSOCKETFUNCTION, &Exchange::on_open_socket);
    set(CURLOPT_OPENSOCKETDATA, &exchange);
    set(CURLOPT_HEADERFUNCTION, &Exchange::on_header);
    set(CURLOPT_HEADERDATA, &exchange);
    set(CURLOPT_WRITEFUNCTION, &Exchange::on_body);
    set(CURLOPT_WRITEDATA, &exchange);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Exchange::on_progress);
    set(CURLOPT_XFERINFODATA, &exchange);
    set(CURLOPT_ERRORBUFFER, exchange.error_buffer.data());
    if (request.method == HttpMethod::post) {
        const std::string& body = request.body ? *request.body : std::string();
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        set(CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    if (!ok)
        return std::unexpected(
            core::BackendError(core::codes::kNetwork, "Could not configure the HTTP request"));
    return {};
}

struct HopOutcome {
    ResponseHead head;
    std::optional<std::string> location;  // set when the answer is a redirect to follow
};

}  // namespace

std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
    for (const auto& header : headers)
        if (core::equal_ignoring_ascii_case(header.name, name)) return std::string_view(header.value);
    return std::nullopt;
}

core::BackendError map_http_error(const HttpFailure& failure) {
    const bool timed_out = std::ranges::any_of(
        failure.causes, [](const HttpCause& cause) { return cause.kind == HttpCauseKind::timeout; });
    return core::BackendError(timed_out ? core::codes::kTimeout : core::codes::kNetwork, failure.description);
}

namespace {

// How long a transfer waits for network activity before libcurl looks at it again. Each look runs
// the progress callback, which ends a cancelled request, so a cancel is noticed within this bound
// even while a server sends nothing (curl_easy_perform would wait up to a second).
constexpr int kActivityWaitMs = 100;

// Runs the configured easy handle to its end through its own multi handle.
CURLcode perform_transfer(const PooledTransfer& transfer) {
    if (curl_multi_add_handle(transfer.multi, transfer.easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(transfer.multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        bool done = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(transfer.multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done) break;
        if (running == 0) {  // finished without a report: never expected, but never spin on it
            result = CURLE_FAILED_INIT;
            break;
        }
        if (curl_multi_poll(transfer.multi, nullptr, 0, kActivityWaitMs, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(transfer.multi, transfer.easy);
    return result;
}

// The time the request has left, none without a deadline; a deadline already passed is a timeout.
core::Result<std::optional<milliseconds>> time_left(const Url& url, Clock::time_point deadline) {
    std::optional<milliseconds> remaining;
    if (deadline != Clock::time_point::max())
        remaining = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (remaining && remaining->count() <= 0)
        return std::unexpected(map_http_error(
            failure("sending request for", url, HttpCauseKind::timeout, "operation timed out")));
    return remaining;
}

// Resolves through the environment and pins the answers, so that libcurl connects to exactly the
// addresses that were judged. An answer on another port (a test server) is reached through a
// connect-to entry that keeps the URL's host for TLS and the Host header. A literal address is
// left to libcurl.
core::Result<void> pin_addresses(const Config& config, const Url& url, Slist& resolve, Slist& connect_to) {
    if (!url.port())
        return std::unexpected(
            map_http_error(failure("sending request for", url, HttpCauseKind::other, "URL without a port")));
    const std::string host = resolver_host(url.host());
    const std::uint16_t port = *url.port();
    if (IpAddress::parse(host)) return {};
    auto answers = config.network->resolve(host, port);
    if (!answers)
        return std::unexpected(
            map_http_error(failure("sending request for", url, HttpCauseKind::other, answers.error())));
    if (answers->empty())
        return std::unexpected(
            map_http_error(failure("sending request for", url, HttpCauseKind::other, kNonPublicDnsMessage)));
    const std::uint16_t target_port = answers->front().port;
    std::string addresses;
    for (const auto& answer : *answers) {
        if (answer.port != target_port) continue;
        if (!addresses.empty()) addresses += ",";
        addresses += answer.ip.is_v4() ? answer.ip.to_string() : "[" + answer.ip.to_string() + "]";
    }
    std::vector<std::string> names = {host};
    if (url.host() != host) names.push_back(url.host());
    bool listed = true;
    for (const auto& name : names) {
        listed = listed && slist_append(resolve, fmt::format("{}:{}:{}", name, target_port, addresses));
        if (target_port != port)
            listed =
                listed && slist_append(connect_to, fmt::format("{}:{}:{}:{}", name, port, host, target_port));
    }
    if (!listed) return std::unexpected(core::BackendError(core::codes::kNetwork, "Out of memory"));
    return {};
}

// The request's header lines: the client's defaults merged with the request's own, and an empty
// "Expect:" so that libcurl never waits for a 100 answer. Sensitive values are wiped from every
// copy on the way; the list itself is wiped when it is freed.
core::Result<void> header_lines(const Config& config, const HttpRequest& request, Slist& headers) {
    if (!slist_append(headers, "Expect:"))
        return std::unexpected(core::BackendError(core::codes::kNetwork, "Out of memory"));
    std::vector<HttpHeader> merged = merged_headers(config, request);
    struct WipeSensitive {
        std::vector<HttpHeader>& headers;
        ~WipeSensitive() {
            for (HttpHeader& header : headers)
                if (header.sensitive) wipe_text(header.value);
        }
    } wipe_merged{merged};
    for (const auto& header : merged) {
        if (!valid_header(header))
            return std::unexpected(core::BackendError(core::codes::kNetwork, "Invalid HTTP header"));
        std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        const bool appended = slist_append(headers, line);
        if (header.sensitive) wipe_text(line);
        if (!appended) return std::unexpected(core::BackendError(core::codes::kNetwork, "Out of memory"));
    }
    return {};
}

// What a performed exchange comes to: a redirect to follow, the final head, or the failure that
// ended it (the sink's own error first, then a cancel, then the transfer's).
core::Result<HopOutcome> hop_outcome(Exchange& exchange, CURLcode rc, const HttpRequest& request,
                                     const Url& url) {
    if (exchange.redirect) {
        exchange.head.url = url;
        return HopOutcome{std::move(exchange.head), std::move(exchange.location)};
    }
    if (exchange.sink_error) return std::unexpected(std::move(*exchange.sink_error));
    if (rc == CURLE_OK || exchange.stopped_at_head) {
        exchange.head.url = url;
        return HopOutcome{std::move(exchange.head), std::nullopt};
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK && request.cancel && request.cancel->is_set())
        return std::unexpected(core::cancelled_error());

    const std::string_view action =
        exchange.head_delivered ? "reading response body from" : "sending request for";
    if (exchange.refused_address)
        return std::unexpected(
            map_http_error(failure(action, url, HttpCauseKind::other, kNonPublicConnectMessage)));
    const HttpCauseKind kind = rc == CURLE_OPERATION_TIMEDOUT ? HttpCauseKind::timeout : HttpCauseKind::other;
    const std::string text = exchange.error_buffer[0] != '\0' ? std::string(exchange.error_buffer.data())
                                                              : std::string(curl_easy_strerror(rc));
    return std::unexpected(map_http_error(failure(action, url, kind, text)));
}

// Resolves, pins and performs one exchange.
core::Result<HopOutcome> perform_hop(HttpClient::Shared& shared, const HttpRequest& request, const Url& url,
                                     ResponseSink& sink, Clock::time_point deadline) {
    const Config& config = shared.config;
    const std::optional<milliseconds> remaining = PELLIX_TRY(time_left(url, deadline));
    Slist resolve;
    Slist connect_to;
    PELLIX_TRY(pin_addresses(config, url, resolve, connect_to));
    Slist headers;
    PELLIX_TRY(header_lines(config, request, headers));

    const auto transfer = shared.acquire();
    if (!transfer)
        return std::unexpected(core::BackendError(core::codes::kNetwork, "Could not start an HTTP request"));
    struct Release {
        HttpClient::Shared& shared;
        PooledTransfer transfer;
        ~Release() { shared.release(transfer); }
    } release{shared, *transfer};

    Exchange exchange(config, request, url, sink);
    exchange.redirects_followed = static_cast<bool>(config.redirect_policy);
    PELLIX_TRY(configure(transfer->easy, exchange, headers, resolve, connect_to, remaining));
    const CURLcode rc = perform_transfer(*transfer);
    return hop_outcome(exchange, rc, request, url);
}

}  // namespace

core::Result<ResponseHead> HttpClient::send(const HttpRequest& request, ResponseSink& sink) const {
    const Config& config = shared_->config;
    auto deadline = Clock::time_point::max();
    auto limit = config.timeout;
    if (request.timeout && (!limit || *request.timeout < *limit)) limit = request.timeout;
    if (limit) deadline = Clock::now() + *limit;

    HttpRequest current = request;
    std::vector<Url> visited = {request.url};
    for (;;) {
        if (current.cancel) PELLIX_TRY(current.cancel->check());
        auto hop = PELLIX_TRY(perform_hop(*shared_, current, current.url, sink, deadline));
        if (!hop.location) return std::move(hop.head);

        auto next = current.url.join(*hop.location);
        if (!next)
            return std::unexpected(map_http_error(failure(
                "following redirect for", current.url, HttpCauseKind::other, "Invalid redirect location")));
        if (auto allowed = config.redirect_policy(*next, visited); !allowed)
            return std::unexpected(map_http_error(
                failure("following redirect for", current.url, HttpCauseKind::other, allowed.error())));
        visited.push_back(*next);

        // 303 turns every method into GET; 301 and 302 turn a POST into GET, as browsers do.
        const int status = hop.head.status;
        if (status == 303 || ((status == 301 || status == 302) && current.method == HttpMethod::post)) {
            current.method = HttpMethod::get;
            current.body.reset();
        }
        // Credentials stay with the origin they were meant for.
        if (!same_origin(current.url, *next)) {
            std::erase_if(current.headers, [](const HttpHeader& header) {
                return header.sensitive || core::equal_ignoring_ascii_case(header.name, "Authorization") ||
                       core::equal_ignoring_ascii_case(header.name, "Cookie") ||
                       core::equal_ignoring_ascii_case(header.name, "Proxy-Authorization");
            });
        }
        current.url = std::move(*next);
    }
}

HttpClientBuilder::HttpClientBuilder(std::shared_ptr<const NetworkEnvironment> network)
    : network_(std::move(network)) {}

HttpClientBuilder& HttpClientBuilder::user_agent(std::string agent) {
    user_agent_ = std::move(agent);
    return *this;
}

HttpClientBuilder& HttpClientBuilder::default_header(HttpHeader header) {
    std::erase_if(default_headers_, [&](const HttpHeader& known) {
        return core::equal_ignoring_ascii_case(known.name, header.name);
    });
    default_headers_.push_back(std::move(header));
    return *this;
}

HttpClientBuilder& HttpClientBuilder::connect_timeout(std::chrono::milliseconds limit) {
    connect_timeout_ = limit;
    return *this;
}

HttpClientBuilder& HttpClientBuilder::timeout(std::chrono::milliseconds limit) {
    timeout_ = limit;
    return *this;
}

HttpClientBuilder& HttpClientBuilder::redirect_policy(RedirectPolicy policy) {
    redirect_policy_ = std::move(policy);
    return *this;
}

HttpClientBuilder& HttpClientBuilder::no_redirects() {
    redirect_policy_ = nullptr;
    return *this;
}

std::expected<HttpClient, HttpFailure> HttpClientBuilder::build() const {
    auto refuse = [](std::string text) {
        HttpFailure out;
        out.description = "error building HTTP client: " + text;
        out.causes.push_back({HttpCauseKind::other, out.description});
        out.causes.push_back({HttpCauseKind::other, std::move(text)});
        return std::unexpected(std::move(out));
    };
    if (!network_) return refuse("no network environment");
    if (!ensure_curl_global()) return refuse("libcurl could not be initialised");
    if (user_agent_.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return refuse("invalid user agent");
    for (const auto& header : default_headers_)
        if (!valid_header(header)) return refuse("invalid default header");
    const auto* version = curl_version_info(CURLVERSION_NOW);
    if (version == nullptr || (version->features & CURL_VERSION_SSL) == 0)
        return refuse("libcurl lacks TLS support");

    auto shared = std::make_shared<HttpClient::Shared>();
    shared->config = Config{network_,         network_->trusted_certificates(),
                            user_agent_,      default_headers_,
                            connect_timeout_, timeout_,
                            redirect_policy_};
    return HttpClient(std::move(shared));
}

HttpClientBuilder http_client_builder(std::shared_ptr<const NetworkEnvironment> network) {
    HttpClientBuilder builder(std::move(network));
    builder.default_header({"Accept", "*/*"});
    builder.redirect_policy(public_redirect_policy);
    return builder;
}

}  // namespace pellix::net

#include "net/curseforge_cdn.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/ascii.h"
#include "net/curseforge_key.h"
#include "net/shared_clients.h"
#include "platform/secret_text.h"

namespace pellix::net {

namespace {

constexpr int kMaxRequests = 4;  // the first request and up to three redirects

// The key as the CDN transfer sends it, or the transfer's own error for one that cannot be taken.
core::Result<void> read_key(const core::Backend& backend, platform::SecretText& key) {
    const auto read = read_curseforge_api_key(backend, key);
    if (read) return {};
    if (read.error() == CurseForgeKeyFault::malformed)
        return std::unexpected(
            core::BackendError(core::codes::kProviderCredentials, "Invalid CurseForge credential"));
    return std::unexpected(core::BackendError(core::codes::kProviderNotConfigured,
                                              "CurseForge download service is not configured"));
}

// Scheme, host and port: what must stay the same for a redirect to keep the key.
bool same_origin(const Url& a, const Url& b) {
    return a.scheme() == b.scheme() && core::ascii_lower(a.host()) == core::ascii_lower(b.host()) &&
           a.port() == b.port();
}

// Hands every answer but a redirect on to the caller's sink; a redirect's body is never read.
class RedirectFilter final : public ResponseSink {
  public:
    explicit RedirectFilter(ResponseSink& inner) : inner_(inner) {}

    core::Result<bool> on_head(const ResponseHead& head) override {
        if (is_redirect(head.status)) return false;
        return inner_.on_head(head);
    }
    core::Result<void> on_chunk(std::span<const char> chunk) override { return inner_.on_chunk(chunk); }

    static bool is_redirect(int status) { return status >= 300 && status <= 399; }

  private:
    ResponseSink& inner_;
};

bool usable_location(std::string_view location) {
    return std::ranges::all_of(location, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0x09 || (byte >= 0x20 && byte <= 0x7e);
    });
}

// The GET with `key` in the sensitive header, redirects followed between trusted CDN URLs. The key
// goes only to the origin of the first request: the first redirect that leaves it drops the header
// for the rest of the chain, as HTTP clients drop credentials, so no other host ever receives it.
core::Result<ResponseHead> send_with_key(const HttpClients& clients, const Url& url, ResponseSink& sink,
                                         const core::CancelFlag& cancel, const Endpoints& endpoints,
                                         platform::SecretText& key) {
    HttpRequest request;
    request.cancel = cancel;
    // Built in place, so that no temporary holds a copy that is not wiped.
    HttpHeader& header = request.headers.emplace_back();
    header.name = "x-api-key";
    header.sensitive = true;
    header.value = key.text();
    struct WipeHeaders {
        HttpRequest& request;
        ~WipeHeaders() {
            for (auto& header : request.headers)
                platform::SecretText::wipe(header.value);
        }
    } wipe_headers{request};

    Url current = url;
    int requests = 0;
    for (;;) {
        if (requests == kMaxRequests)
            return std::unexpected(
                core::BackendError(core::codes::kDownload, "Too many publisher redirects"));
        ++requests;
        if (!is_trusted_curseforge_cdn(current, endpoints))
            return std::unexpected(
                core::BackendError(core::codes::kDownload, "Untrusted publisher redirect rejected"));
        if (!request.headers.empty() && !same_origin(current, url)) {
            platform::SecretText::wipe(request.headers.front().value);
            request.headers.clear();
        }

        request.url = current;
        RedirectFilter filter(sink);
        auto head = PELLIX_TRY(clients.transfer_client.send(request, filter));
        if (!RedirectFilter::is_redirect(head.status)) return head;

        const auto location = head.header("location");
        if (!location || location->empty() || !usable_location(*location))
            return std::unexpected(core::BackendError(core::codes::kDownload, "Publisher redirect missing"));
        auto next = current.join(*location);
        if (!next)
            return std::unexpected(core::BackendError(core::codes::kDownload, "Invalid publisher redirect"));
        current = std::move(*next);
    }
}

}  // namespace

bool is_trusted_curseforge_cdn(const Url& url, const Endpoints& endpoints) {
    if (url.scheme() != "https" || url.has_credentials() || url.port() != std::uint16_t{443}) return false;
    std::string host = url.host();
    host = core::ascii_lower(host);
    return std::ranges::find(endpoints.curseforge_cdn_hosts, host) != endpoints.curseforge_cdn_hosts.end();
}

core::Result<ResponseHead> curseforge_cdn_request(const core::Backend& backend, const Url& url,
                                                  ResponseSink& sink, const core::CancelFlag& cancel,
                                                  const Endpoints& endpoints) {
    platform::SecretText key;
    PELLIX_TRY(read_key(backend, key));
    return send_with_key(http_clients_of(backend), url, sink, cancel, endpoints, key);
}

}  // namespace pellix::net

#include "net/curseforge_cdn.h"

#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "core/ascii.h"
#include "core/utf8.h"
#include "net/backend_clients.h"
#include "net/secret_text.h"

namespace pellix::net {

namespace {

constexpr int kMaxRequests = 4;  // the first request and up to three redirects

core::BackendError not_configured() {
    return core::BackendError(core::codes::kProviderNotConfigured,
                              "CurseForge download service is not configured");
}

// Reads the key into `key`, trimmed of white space; refuses what cannot be sent as a header value.
core::Result<void> read_api_key(const std::optional<std::string_view>& raw, SecretText& key) {
    if (!raw) return std::unexpected(not_configured());
    const std::string_view value(*raw);

    // Valid UTF-8 throughout, and the bounds of the text without surrounding white space.
    std::size_t at = 0;
    std::size_t first = std::string_view::npos;
    std::size_t end = 0;
    while (at < value.size()) {
        const std::size_t start = at;
        const auto point = core::utf8_next_code_point(value, at);
        if (!point) return std::unexpected(not_configured());
        if (core::is_unicode_white_space(*point)) continue;
        if (first == std::string_view::npos) first = start;
        end = at;
    }
    if (first == std::string_view::npos) return std::unexpected(not_configured());

    const std::string_view trimmed = value.substr(first, end - first);
    const bool forbidden = std::ranges::any_of(trimmed, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != 0x09) || byte == 0x7f;
    });
    if (forbidden)
        return std::unexpected(
            core::BackendError(core::codes::kProviderCredentials, "Invalid CurseForge credential"));
    key.text().assign(trimmed);
    return {};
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

// The GET with `key` in the sensitive header, redirects followed between trusted CDN URLs.
core::Result<ResponseHead> send_with_key(const HttpClients& clients, const Url& url, ResponseSink& sink,
                                         const core::CancelFlag& cancel, const Endpoints& endpoints,
                                         SecretText& key) {
    HttpRequest request;
    request.cancel = cancel;
    request.headers.push_back({"x-api-key", key.text(), true});
    struct WipeHeader {
        HttpRequest& request;
        ~WipeHeader() {
            for (auto& header : request.headers)
                SecretText::wipe(header.value);
        }
    } wipe_header{request};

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

core::Result<ResponseHead> curseforge_cdn_request(const HttpClients& clients, const Url& url,
                                                  ResponseSink& sink, const core::CancelFlag& cancel,
                                                  const Endpoints& endpoints) {
    const char* raw = ::getenv(std::string(kCurseForgeKeyVariable).c_str());
    SecretText key;
    PELLIX_TRY(read_api_key(raw ? std::optional<std::string_view>(raw) : std::nullopt, key));
    return send_with_key(clients, url, sink, cancel, endpoints, key);
}

core::Result<ResponseHead> curseforge_cdn_request(const core::Backend& backend, const Url& url,
                                                  ResponseSink& sink, const core::CancelFlag& cancel,
                                                  const Endpoints& endpoints) {
    std::optional<std::string> value = backend.environment_variable(kCurseForgeKeyVariable);
    if (!value) return std::unexpected(not_configured());
    SecretText raw(*value);
    SecretText::wipe(*value);
    SecretText key;
    PELLIX_TRY(read_api_key(std::string_view(raw.text()), key));
    return send_with_key(http_clients(backend), url, sink, cancel, endpoints, key);
}

}  // namespace pellix::net

/*
 * Sends CurseForge requests either through a proxy or straight to the API with a key, and turns
 * the answers into JSON or errors worded for the user. `curseforge_proxy_endpoint` decides the
 * route, and both `curseforge_request` and `curseforge_usable` ask it on each call, so a changed
 * environment variable takes effect at once. The key is read for the direct route alone and its
 * header value is wiped when the request ends. The proxy's health answer is shared state, kept per
 * backend behind a mutex. File records become download artifacts without any request.
 */
#include "providers/curseforge/curseforge_api.h"

#include <algorithm>
#include <mutex>

#include "core/utf8.h"
#include "net/curseforge_key.h"
#include "net/http_body.h"
#include "net/shared_clients.h"
#include "net/url_policy.h"
#include "platform/secret_text.h"
#include "providers/curseforge/curseforge_json.h"
#include "providers/modrinth/modrinth_api.h"

namespace pellix::providers::curseforge {

namespace {

using core::BackendError;
using core::Result;
using nlohmann::json;

using platform::SecretText;

// The value without surrounding Unicode white space; none when it is not valid UTF-8 or is blank.
std::optional<std::string_view> usable_text(std::string_view value) {
    // The whole value is decoded before trimming, so one bad byte anywhere rejects it. The result
    // is a view into `value`, which must outlive it.
    for (std::size_t at = 0; at < value.size();)
        if (!core::utf8_next_code_point(value, at)) return std::nullopt;
    const std::string_view trimmed = core::trim_unicode_whitespace(value);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

bool valid_utf8(std::string_view value) {
    for (std::size_t at = 0; at < value.size();)
        if (!core::utf8_next_code_point(value, at)) return false;
    return true;
}

BackendError not_configured() {
    return BackendError(core::codes::kProviderNotConfigured,
                        "CurseForge is not connected in this build of Pellix");
}

// The key for the direct API, or the API's own error for one that cannot be taken.
Result<void> read_api_key(const core::Backend& backend, SecretText& key) {
    const auto read = net::read_curseforge_api_key(backend, key);
    if (read) return {};
    // A malformed key gets its own error so the user learns that a key was found; other faults are
    // reported as not connected.
    if (read.error() == net::CurseForgeKeyFault::malformed)
        return std::unexpected(
            BackendError(core::codes::kProviderCredentials, "The CurseForge API key has an invalid format"));
    return std::unexpected(not_configured());
}

// A set, non-blank key counts as present even when it could not be sent.
bool key_present(const core::Backend& backend) {
    SecretText key;
    const auto read = net::read_curseforge_api_key(backend, key);
    return read || read.error() == net::CurseForgeKeyFault::malformed;
}

// Overwrites the sensitive header values of a request when it goes away.
struct WipeSensitiveHeaders {
    // Held by reference, so the request must be declared before this guard: locals are destroyed
    // in reverse order, and the headers have to exist still when they are wiped.
    net::HttpRequest& request;
    ~WipeSensitiveHeaders() {
        for (net::HttpHeader& header : request.headers)
            if (header.sensitive) SecretText::wipe(header.value);
    }
};

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Controls, DEL and bytes outside ASCII are escaped, as are the listed characters. `%` is among
// them, so text that is already encoded gets encoded again: "%20" becomes "%2520".
bool stays_in_segment(unsigned char byte) {
    if (byte <= 0x1F || byte >= 0x7F) return false;
    constexpr std::string_view kEncoded = " \"#%/<>?\\^`{|}";
    return kEncoded.find(static_cast<char>(byte)) == std::string_view::npos;
}

void append_segment(std::string& out, std::string_view piece) {
    out += '/';
    for (const char c : piece) {
        // Plain `char` may be signed; without the cast a byte such as 0xC3 could be negative and
        // give a wrong index into the digits.
        const auto byte = static_cast<unsigned char>(c);
        if (stays_in_segment(byte)) {
            out += c;
        } else {
            // One byte becomes three characters: 0xC3 has the halves 12 and 3 and is written
            // "%C3".
            out += '%';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        }
    }
}

BackendError status_error(int status, bool through_proxy) {
    using namespace core::codes;
    BackendError error;
    // Tested before the plain 401 and 403 cases because no key is sent through the proxy, so
    // advice about the user's key would be misleading there.
    if ((status == 401 || status == 403) && through_proxy)
        error = BackendError(kProviderUnavailable, "CurseForge service is temporarily unavailable");
    else if (status == 401)
        error = BackendError(kProviderCredentials,
                             "CurseForge rejected the API key. Check your official API credential.");
    else if (status == 403)
        error = BackendError(kProviderUnauthorized,
                             "This API key is not authorized for the requested CurseForge resource.");
    else if (status == 404)
        error = BackendError(kProviderUnavailable, "This CurseForge project or file is no longer available.");
    else if (status == 429)
        error =
            BackendError(kProviderRateLimit, "CurseForge request limit reached. Wait before trying again.");
    else
        error = BackendError(kProviderUnavailable, "CurseForge is unavailable. Try again later.");
    // Set from the status and not from the message: 503 and 429 can be retried, 404 cannot.
    error.retryable = status == 429 || (status >= 500 && status <= 599);
    return error;
}

bool successful(int status) {
    return status >= 200 && status <= 299;
}

// The last health answer of the proxy, shared by every caller of the backend.
struct ProxyHealth {
    std::mutex mutex;  // held across a probe, so that concurrent callers share its answer
    // The address the answer belongs to; a different proxy makes the stored answer unusable.
    std::string proxy;
    // Empty until the first probe has finished.
    std::optional<core::Clock::time_point> probed_at;
    bool healthy = false;
};

bool printable_header(std::string_view value) {
    return std::ranges::all_of(value, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0x09 || (byte >= 0x20 && byte <= 0x7E);
    });
}

// The four members must match in type as well as value: a `ready` of 1 or "true" does not count.
bool healthy_answer(const json& body) {
    if (!body.is_object()) return false;
    const auto text_is = [&](std::string_view key, std::string_view wanted) {
        const auto found = body.find(key);
        return found != body.end() && found->is_string() && found->get_ref<const std::string&>() == wanted;
    };
    const auto protocol = body.find("protocol");
    const bool protocol_two = protocol != body.end() && is_integer(*protocol, 2);
    const auto ready = body.find("ready");
    const bool is_ready = ready != body.end() && ready->is_boolean() && ready->get<bool>();
    return text_is("service", "pellix-curseforge") && protocol_two && is_ready && text_is("api", "reachable");
}

// Any failure, from a bad address to an unexpected body, reads as unhealthy; no error reaches the
// caller.
bool probe_proxy(core::Backend& backend, const net::Url& proxy) {
    // `curseforge_proxy_endpoint` lets through nothing but a root path, so this relative address
    // lands directly below the proxy's origin.
    const auto target = proxy.join("health?check=api");
    if (!target) return false;
    net::HttpRequest request;
    request.url = *target;
    request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kHealthTimeout);
    const auto response =
        net::read_body_limited(net::http_clients_of(backend).api_client, request, net::kJsonBodyLimit,
                               [](const net::ResponseHead& head) { return successful(head.status); });
    if (!response || !successful(response->head.status) || !response->body) return false;
    const auto type = response->head.header("content-type");
    // A prefix test, so parameters such as a charset may follow the type.
    if (!type || !printable_header(*type) || !type->starts_with("application/json")) return false;
    const auto body = net::parse_json_body(*response->body);
    return body && healthy_answer(*body);
}

}  // namespace

// None means the direct API, whether it was asked for or no proxy address could be accepted.
std::optional<net::Url> curseforge_proxy_endpoint(const core::Backend& backend,
                                                  const net::Endpoints& endpoints) {
    // Just the exact text "true" forces the direct route; "1" or "TRUE" does not.
    if (const auto direct = backend.environment_variable(kDirectApiVariable); direct && *direct == "true")
        return std::nullopt;

    std::string candidate = endpoints.curseforge_proxy;
    // A blank value or one that is not UTF-8 leaves the endpoint's own proxy in place. A usable
    // value replaces it for good: if it fails the checks below, the result is none, not the
    // earlier proxy.
    if (const auto configured = backend.environment_variable(kProxyUrlVariable);
        configured && valid_utf8(*configured))
        if (const auto trimmed = usable_text(*configured)) candidate = std::string(*trimmed);
    if (candidate.empty()) return std::nullopt;

    auto url = net::Url::parse(candidate);
    if (!url || !net::check_public_https_url(*url)) return std::nullopt;
    // The proxy must be a bare origin, because `curseforge_request_url` appends its own path and
    // query to it.
    if (url->host().empty() || url->has_credentials() || url->query() || url->has_fragment() ||
        url->path() != "/")
        return std::nullopt;
    return url;
}

// The path is given unencoded and without a leading slash, which would add an empty segment. For
// example, "mods/12/files" with the pair index and 0 ends in "/v1/mods/12/files?index=0".
net::Url curseforge_request_url(const net::Url& base, std::string_view path, const QueryPairs& query) {
    std::string text = base.text();
    if (const auto mark = text.find_first_of("?#"); mark != std::string::npos) text.resize(mark);
    // Dropped because the text added next starts with a slash of its own.
    if (text.ends_with('/')) text.pop_back();
    text += "/v1";
    while (true) {
        const auto slash = path.find('/');
        const std::string_view piece = path.substr(0, slash);
        // Dot segments are left out, since URL parsing would resolve them and could climb above
        // "/v1"; "mods/../x" becomes "/v1/mods/x".
        if (piece != "." && piece != "..") append_segment(text, piece);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    // The first pair is introduced by "?" and later ones by "&"; an empty query adds neither.
    char separator = '?';
    for (const auto& [key, value] : query) {
        text += separator;
        text += modrinth::form_urlencode(key);
        text += '=';
        text += modrinth::form_urlencode(value);
        separator = '&';
    }
    auto url = net::Url::parse(text);
    // An https origin with encoded segments and form-encoded pairs: only printable ASCII without
    // blanks, which always parses.
    PELLIX_CHECK(url.has_value());
    return std::move(*url);
}

Result<json> curseforge_request(core::Backend& backend, const ProviderAccess& access, std::string_view path,
                                const QueryPairs& query) {
    const auto proxy = curseforge_proxy_endpoint(backend, *access.endpoints);
    std::optional<net::Url> base = proxy;
    if (!base) base = net::Url::parse(access.endpoints->curseforge_api);
    PELLIX_CHECK(base.has_value());

    net::HttpRequest request;
    request.url = curseforge_request_url(*base, path, query);
    request.cancel = access.cancel;
    // Set up before the key is read, so the header is wiped on each way out, early error returns
    // included.
    WipeSensitiveHeaders wipe_headers{request};
    if (!proxy) {
        SecretText key;
        // Without a usable key the function returns here, before anything is sent.
        PELLIX_TRY(read_api_key(backend, key));
        // Built in place, so that no temporary holds a copy that is not wiped.
        net::HttpHeader& header = request.headers.emplace_back();
        header.name = "x-api-key";
        header.sensitive = true;
        header.value = key.text();
    }

    auto response =
        net::read_body_limited(net::http_clients_of(backend).api_client, request, net::kJsonBodyLimit,
                               [](const net::ResponseHead& head) { return successful(head.status); });
    // Network failures and timeouts share one message; other errors pass through unchanged.
    if (!response) {
        const std::string& code = response.error().code;
        if (code == core::codes::kNetwork || code == core::codes::kTimeout)
            return std::unexpected(
                BackendError(core::codes::kNetwork, "Could not reach the CurseForge service"));
        return std::unexpected(std::move(response).error());
    }
    // Whether a proxy was used decides how 401 and 403 are worded.
    if (!successful(response->head.status))
        return std::unexpected(status_error(response->head.status, proxy.has_value()));
    return net::parse_json_body(response->body.value_or(std::string()));
}

Result<net::DownloadArtifact> curseforge_file_download(const json& file, std::filesystem::path target) {
    const auto url = file.find("downloadUrl");  // end() for a record that is not an object
    if (url == file.end() || !url->is_string() || url->get_ref<const std::string&>().empty())
        return std::unexpected(BackendError(core::codes::kManualDownloadRequired,
                                            "The author does not allow API downloads for this file; no "
                                            "mirror or guessed CDN URL will be used"));

    std::optional<std::string> sha1;
    if (const auto hashes = file.find("hashes"); hashes != file.end() && hashes->is_array()) {
        // The first entry with `algo` 1 settles the search, even if its value is not a string.
        // Given an entry with `algo` 2 followed by one with `algo` 1 and value "ab", the result is
        // "ab".
        for (const json& entry : *hashes) {
            if (!entry.is_object()) continue;
            const auto algo = entry.find("algo");
            if (algo == entry.end() || !is_integer(*algo, 1)) continue;
            const auto value = entry.find("value");
            if (value != entry.end() && value->is_string()) sha1 = value->get<std::string>();
            break;
        }
    }
    // A file without a SHA-1 is refused, so an artifact returned from here always carries a
    // checksum.
    if (!sha1)
        return std::unexpected(
            BackendError(core::codes::kChecksum, "CurseForge file has no supported publisher SHA-1"));

    net::DownloadArtifact artifact;
    // The size stays as the artifact's default when the record has no length.
    if (const auto length = file.find("fileLength"); length != file.end())
        artifact.size = non_negative_integer(*length);
    artifact.url = url->get<std::string>();
    artifact.target = std::move(target);
    artifact.checksum = core::Checksum{std::move(*sha1), "sha1"};
    return artifact;
}

bool curseforge_usable(core::Backend& backend, const net::Endpoints& endpoints) {
    const auto proxy = curseforge_proxy_endpoint(backend, endpoints);
    // On the direct route the presence of a key is the whole answer; nothing is sent.
    if (!proxy) return key_present(backend);

    const auto health = backend.extension<ProxyHealth>();
    std::lock_guard lock(health->mutex);
    const auto now = backend.clock.now();
    // Unhealthy answers are reused as well, so a proxy that is down is not probed again on each
    // call within `kHealthReuse`.
    if (health->probed_at && health->proxy == proxy->text() && now - *health->probed_at < kHealthReuse)
        return health->healthy;
    health->healthy = probe_proxy(backend, *proxy);
    health->proxy = proxy->text();
    // The clock is read again so that the reuse period starts after the probe, not before a
    // possibly slow one.
    health->probed_at = backend.clock.now();
    return health->healthy;
}

}  // namespace pellix::providers::curseforge

/*
 * Builds a Url by letting libcurl parse the text and then copying each part out of its handle.
 * Both parse and join fill a handle and pass it to from_handle, which returns either a complete
 * value or none. An empty fragment leaves no trace in the handle, so both callers look for "#" in
 * their source text and pass the finding along.
 */
#include "net/url.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

#include "core/ascii.h"
#include "net/curl_global.h"

namespace pellix::net {

namespace {

struct UrlHandleFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleFree>;

// Gives none for a missing part as well as for a failed read. libcurl allocates the text, so it is
// copied and then released with curl_free.
std::optional<std::string> get_part(CURLU* handle, CURLUPart part, unsigned flags = 0) {
    char* out = nullptr;
    if (curl_url_get(handle, part, &out, flags) != CURLUE_OK) return std::nullopt;
    std::string value(out);
    curl_free(out);
    return value;
}

bool set_url(CURLU* handle, std::string_view text) {
    // c_str() ends at the first NUL for libcurl, so without this check only the front of the text
    // would be parsed.
    if (text.find('\0') != std::string_view::npos) return false;
    const std::string copy(text);
    // The flag lets schemes unknown to libcurl parse, which leaves refusing them to the caller. On
    // a handle that already holds a URL, a relative text is resolved against it; join relies on
    // that.
    return curl_url_set(handle, CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    ensure_curl_global();
    UrlHandle handle(curl_url());
    if (!handle || !set_url(handle.get(), text)) return std::nullopt;
    auto url = from_handle(handle.get(), text.find('#') != std::string_view::npos);
    // libcurl drops an empty query; a "?" before any "#" still marks one.
    if (url && !url->query_ && text.substr(0, text.find('#')).find('?') != std::string_view::npos)
        url->query_ = std::string();
    return url;
}

std::optional<Url> Url::join(std::string_view reference) const {
    UrlHandle handle(curl_url());
    if (!handle || !set_url(handle.get(), text_) || !set_url(handle.get(), reference)) return std::nullopt;
    return from_handle(handle.get(), reference.find('#') != std::string_view::npos);
}

// `fragment_marked` tells whether the text the URL came from holds a "#": libcurl drops an empty
// fragment, but an empty fragment still counts as one.
std::optional<Url> Url::from_handle(void* opaque, bool fragment_marked) {
    auto* handle = static_cast<CURLU*>(opaque);
    Url url;
    auto text = get_part(handle, CURLUPART_URL, CURLU_PUNYCODE);
    auto scheme = get_part(handle, CURLUPART_SCHEME);
    if (!text || !scheme) return std::nullopt;
    url.text_ = std::move(*text);
    url.scheme_ = std::move(*scheme);

    char* host = nullptr;
    // The result code is needed here, so get_part will not do: a URL without a host is accepted
    // with an empty host, while other failures refuse it.
    const CURLUcode host_rc = curl_url_get(handle, CURLUPART_HOST, &host, CURLU_PUNYCODE);
    if (host_rc == CURLUE_OK) {
        url.host_ = host;
        curl_free(host);
    } else if (host_rc != CURLUE_NO_HOST) {
        return std::nullopt;  // a host libcurl cannot put into ASCII form
    }

    if (auto port = get_part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
        unsigned value = 0;
        const char* end = port->data() + port->size();
        auto [stop, ec] = std::from_chars(port->data(), end, value);
        if (ec == std::errc{} && stop == end && value <= 65535) url.port_ = static_cast<std::uint16_t>(value);
    }

    url.has_credentials_ = get_part(handle, CURLUPART_USER).has_value() ||
                           get_part(handle, CURLUPART_PASSWORD).has_value() ||
                           get_part(handle, CURLUPART_OPTIONS).has_value();
    url.has_fragment_ = fragment_marked || get_part(handle, CURLUPART_FRAGMENT).has_value();

    url.display_ = url.scheme_ + "://" + url.host_;
    // Read without the default-port flag, so ":443" is shown only when the URL spells it out.
    if (auto explicit_port = get_part(handle, CURLUPART_PORT)) url.display_ += ":" + *explicit_port;
    url.path_ = get_part(handle, CURLUPART_PATH).value_or("/");
    url.display_ += url.path_;
    url.query_ = get_part(handle, CURLUPART_QUERY);
    return url;
}

std::string normalise_host(std::string_view host) {
    // "Example.COM.." becomes "example.com"; a host made only of dots becomes empty.
    while (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    return core::ascii_lower(host);
}

}  // namespace pellix::net

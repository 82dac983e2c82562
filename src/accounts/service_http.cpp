#include "accounts/service_http.h"

#include <string.h>

#include "core/json_members.h"
#include "net/http_body.h"

namespace pellix::accounts {

namespace {

// Sign-in answers are small; anything larger is not one of them.
constexpr std::uint64_t kServiceBodyLimit = 1024 * 1024;

void wipe_string(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

core::Result<ServiceResponse> send(const net::HttpClient& client, net::HttpRequest& request) {
    auto response = net::read_body_limited(client, request, kServiceBodyLimit);
    if (request.body) wipe_string(*request.body);
    if (!response) return std::unexpected(response.error());
    ServiceResponse out;
    out.status = response->head.status;
    if (response->body && !response->body->empty()) {
        // A body that is no JSON, or nested too deeply to walk safely, is no answer.
        auto parsed = net::parse_json_body(*response->body);
        if (parsed) out.body = std::move(*parsed);
        wipe_string(*response->body);
    }
    return out;
}

core::Result<net::Url> parse_url(std::string_view url) {
    auto parsed = net::Url::parse(url);
    if (!parsed)
        return std::unexpected(
            core::BackendError(core::codes::kUnsafeUrl, "Invalid sign-in service address"));
    return *parsed;
}

}  // namespace

void wipe_json(nlohmann::json& value) {
    if (value.is_string()) {
        wipe_string(value.get_ref<std::string&>());
    } else if (value.is_array() || value.is_object()) {
        for (auto& item : value)
            wipe_json(item);
    }
}

// A text member of a service's answer; an empty text counts as absent.
std::optional<std::string> string_member(const nlohmann::json& object, std::string_view key) {
    const std::string* text = core::json_text_member(object, key);
    if (text == nullptr || text->empty()) return std::nullopt;
    return *text;
}

core::Result<ServiceResponse> post_service(const net::HttpClient& client, std::string_view url,
                                           std::string_view content_type, platform::SecretText body,
                                           const std::optional<core::CancelFlag>& cancel,
                                           std::vector<net::HttpHeader> headers) {
    net::HttpRequest request;
    request.method = net::HttpMethod::post;
    request.url = PELLIX_TRY(parse_url(url));
    request.headers = std::move(headers);
    request.headers.push_back({"Content-Type", std::string(content_type)});
    request.headers.push_back({"Accept", "application/json"});
    request.body = std::string(body.view());
    request.cancel = cancel;
    return send(client, request);
}

core::Result<ServiceResponse> post_json(const net::HttpClient& client, std::string_view url,
                                        nlohmann::json body, const std::optional<core::CancelFlag>& cancel) {
    platform::SecretText text{body.dump()};
    wipe_json(body);
    return post_service(client, url, "application/json", std::move(text), cancel);
}

core::Result<ServiceResponse> get_json(const net::HttpClient& client, std::string_view url,
                                       const platform::SecretText* bearer,
                                       const std::optional<core::CancelFlag>& cancel) {
    net::HttpRequest request;
    request.url = PELLIX_TRY(parse_url(url));
    request.headers.push_back({"Accept", "application/json"});
    if (bearer) request.headers.push_back({"Authorization", "Bearer " + std::string(bearer->view()), true});
    request.cancel = cancel;
    auto response = send(client, request);
    for (auto& header : request.headers)
        if (header.sensitive) wipe_string(header.value);
    return response;
}

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

platform::SecretText form_encode(const std::vector<std::pair<std::string_view, std::string_view>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += percent_encode(name);
        out += '=';
        out += percent_encode(value);
    }
    platform::SecretText secret{out};
    wipe_string(out);
    return secret;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (part.empty()) continue;
        const std::size_t eq = part.find('=');
        out.emplace_back(percent_decode(part.substr(0, eq)),
                         eq == std::string_view::npos ? std::string{} : percent_decode(part.substr(eq + 1)));
    }
    return out;
}

}  // namespace pellix::accounts

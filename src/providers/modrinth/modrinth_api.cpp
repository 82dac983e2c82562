/*
 * Builds Modrinth request URLs and reads the JSON answers. Path segments are escaped and joined to
 * the API base as text, a query is added where one is needed, and the finished text is parsed once
 * into a net::Url. The fetch functions hand that URL to modrinth_get, which asks again under a
 * rate limit. Project and version answers pass through untouched, while a version list must be an
 * array and is narrowed to what fits the instance.
 */
#include "providers/modrinth/modrinth_api.h"

#include <fmt/format.h>

#include "net/shared_clients.h"

namespace pellix::providers::modrinth {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The high four bits give the first digit and the low four the second: 0xC3 becomes "%C3". The
// byte has to be unsigned, since a negative char would index outside the digit table.
void append_percent(std::string& out, unsigned char byte) {
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// The percent sign is itself encoded, so segments must come in unescaped: "%2F" would turn into
// "%252F".
bool stays_in_segment(unsigned char byte) {
    if (byte <= 0x1F || byte >= 0x7F) return false;
    constexpr std::string_view kEncoded = " \"#%/<>?\\`{}";
    return kEncoded.find(static_cast<char>(byte)) == std::string_view::npos;
}

// One trailing slash of the base is dropped because each segment brings its own: a base ending in
// "/v2/" with "project" and "a b" ends in "/v2/project/a%20b". An empty segment still adds its
// slash.
std::string api_path_text(const net::Endpoints& endpoints, std::initializer_list<std::string_view> segments) {
    std::string text = endpoints.modrinth_api;
    if (text.ends_with('/')) text.pop_back();
    for (std::string_view segment : segments) {
        // URL parsers resolve dot segments, so ".." left in the text could remove the segment
        // before it.
        if (segment == "." || segment == "..") continue;
        text += '/';
        for (const char c : segment) {
            const auto byte = static_cast<unsigned char>(c);
            if (stays_in_segment(byte))
                text += c;
            else
                append_percent(text, byte);
        }
    }
    return text;
}

net::Url parse_built(const std::string& text) {
    auto url = net::Url::parse(text);
    // The base is a fixed absolute URL and every appended byte is printable ASCII other than a space,
    // so the text always parses.
    PELLIX_CHECK(url.has_value());
    return std::move(*url);
}

}  // namespace

net::Url modrinth_api_url(const net::Endpoints& endpoints, std::initializer_list<std::string_view> segments) {
    return parse_built(api_path_text(endpoints, segments));
}

std::string form_urlencode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Plain ASCII ranges keep the result independent of the locale.
        const bool stays = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '*' || c == '-' || c == '.' || c == '_';
        if (stays)
            out += c;
        else if (c == ' ')
            out += '+';
        else
            append_percent(out, byte);
    }
    return out;
}

net::Url modrinth_versions_url(const net::Endpoints& endpoints, std::string_view project,
                               std::string_view minecraft) {
    // Going through the JSON library gives correct quoting, and the replace handler puts a
    // substitute character where invalid UTF-8 would otherwise make dump() throw. For 1.20.1 the
    // text is ["1.20.1"], which form encoding turns into %5B%221.20.1%22%5D.
    const std::string game_versions = nlohmann::json::array({std::string(minecraft)})
                                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return parse_built(fmt::format("{}?game_versions={}",
                                   api_path_text(endpoints, {"project", project, "version"}),
                                   form_urlencode(game_versions)));
}

core::Result<nlohmann::json> modrinth_get(core::Backend& backend, const ProviderAccess& access,
                                          const net::Url& url) {
    const net::HttpClients& clients = net::http_clients_of(backend);
    // The request is passed as a callable so that each attempt sends it anew.
    return with_rate_limit_retry(
        backend, access, [&] { return net::fetch_metadata_json(clients, url.text(), access.cancel); });
}

core::Result<nlohmann::json> fetch_modrinth_project(core::Backend& backend, const ProviderAccess& access,
                                                    std::string_view project) {
    return modrinth_get(backend, access, modrinth_api_url(*access.endpoints, {"project", project}));
}

core::Result<nlohmann::json> fetch_modrinth_version(core::Backend& backend, const ProviderAccess& access,
                                                    std::string_view version) {
    return modrinth_get(backend, access, modrinth_api_url(*access.endpoints, {"version", version}));
}

core::Result<std::vector<nlohmann::json>> fetch_modrinth_versions(
    core::Backend& backend, const ProviderAccess& access, std::string_view project,
    const core::Instance& instance, std::optional<core::ContentKind> kind, bool beta,
    std::span<const content::Item> installed) {
    const auto answer = PELLIX_TRY(
        modrinth_get(backend, access, modrinth_versions_url(*access.endpoints, project, instance.minecraft)));
    // Must come before get_ref below, which throws when the value is not an array.
    if (!answer.is_array())
        return std::unexpected(core::BackendError(core::codes::kMetadata, "Missing project versions"));
    return select_compatible_versions(answer.get_ref<const nlohmann::json::array_t&>(), instance, kind, beta,
                                      installed);
}

}  // namespace pellix::providers::modrinth

/*
 * Lists the loader versions that exist for one game version and brings two kinds of service to the
 * same JSON shape. Fabric and Quilt are asked through a JSON API, first whether they support the
 * game version and then for its releases. For Forge and NeoForge the whole Maven metadata text is
 * fetched and filtered here, by matching version numbers to the game version. Both paths download
 * through fetch_loader_metadata and keep only texts that pass is_accepted_version_text. This code
 * stores nothing between calls, and a failed request ends the call with an error.
 */
#include "game/loader_catalog.h"

#include <charconv>

#include <fmt/format.h>

#include "core/utf8.h"
#include "net/http_body.h"
#include "net/shared_clients.h"
#include "net/url.h"
#include "net/url_policy.h"

namespace pellix::game {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

core::BackendError catalog_error(std::string_view message) {
    return core::BackendError(core::codes::kLoaderCatalog, message);
}

// Succeeds only when the whole text is one number. from_chars stops at the first character it
// cannot use without reporting an error, so the end pointer is compared as well: "80" gives 80,
// while "80b" gives nothing. "4294967296" is one past the 32-bit range and gives nothing either.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The game version a NeoForge version number stands for: 20.4.80 → 1.20.4, 21.0.5 → 1.21,
// 26.1.0.3 → 26.1, 26.1.0.3+snapshot-2 → 26.1-snapshot-2.
std::optional<std::string> neoforge_game_version(std::string_view version) {
    const auto plus = version.find('+');
    // The numeric part ends at the first "-" or "+". npos is the largest value, so the minimum
    // also works when one of them is absent: "20.4.80-beta" leaves "20.4.80".
    std::string_view core = version.substr(0, std::min(version.find('-'), plus));
    const std::optional<std::string_view> suffix =
        plus == std::string_view::npos ? std::nullopt : std::optional(version.substr(plus + 1));
    std::vector<std::uint32_t> numbers;
    for (std::size_t start = 0;;) {
        const auto dot = core.find('.', start);
        auto number = parse_u32(core.substr(start, dot == std::string_view::npos ? dot : dot - start));
        // An empty part fails here too, so "20..4" and "20.4." are refused.
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (numbers.size() < 3) return std::nullopt;
    // A first number up to 25 selects the 1.x scheme, which needs exactly three numbers and no "+"
    // part; even a bare "+" at the end counts as one. The third number never reaches the result.
    if (numbers[0] <= 25) {
        if (numbers.size() != 3 || suffix) return std::nullopt;
        if (numbers[1] != 0) return fmt::format("1.{}.{}", numbers[0], numbers[1]);
        return fmt::format("1.{}", numbers[0]);
    }
    if (numbers.size() != 4) return std::nullopt;
    if (suffix) {
        if (!suffix->starts_with("snapshot-")) return std::nullopt;
        // 9 is the length of "snapshot-"; what follows must be a plain number.
        const auto n = parse_u32(suffix->substr(9));
        if (!n) return std::nullopt;
        return fmt::format("{}.{}-snapshot-{}", numbers[0], numbers[1], *n);
    }
    if (numbers[2] != 0) return fmt::format("{}.{}.{}", numbers[0], numbers[1], numbers[2]);
    return fmt::format("{}.{}", numbers[0], numbers[1]);
}

core::Result<json> parse_listing(std::string_view text) {
    return net::parse_json_body(text);
}

// Makes up to two requests, one for the supported game versions and one for the loader releases.
// The supported list is searched for an exact text match, and entries of an unexpected shape count
// as no match.
core::Result<json> list_meta_versions(const net::HttpClients& clients, const std::string& base,
                                      std::string_view game_version, std::string_view loader,
                                      const std::optional<core::CancelFlag>& cancel) {
    const json games = PELLIX_TRY(
        parse_listing(PELLIX_TRY(fetch_loader_metadata(clients, base + "/versions/game", loader, cancel))));
    if (!games.is_array()) return std::unexpected(catalog_error("Invalid supported Minecraft list"));
    const bool supported = std::any_of(games.begin(), games.end(), [&](const json& game) {
        const auto version = game.is_object() ? game.find("version") : game.end();
        return game.is_object() && version != game.end() && version->is_string() &&
               version->get_ref<const std::string&>() == game_version;
    });
    json result = json::array();
    // An unsupported game version is an empty answer rather than an error, and the second request
    // is not made.
    if (!supported) return result;
    const std::string url = base + "/versions/loader/" + percent_encode_path_segment(game_version);
    const json releases =
        PELLIX_TRY(parse_listing(PELLIX_TRY(fetch_loader_metadata(clients, url, loader, cancel))));
    if (!releases.is_array()) return std::unexpected(catalog_error("Invalid loader release list"));
    // An element without a usable version is skipped and does not fail the list. The service's
    // order is kept.
    for (const json& release : releases)
        if (auto version = loader_version_entry(release))
            result.push_back({{"loader", {{"version", *version}}}});
    return result;
}

}  // namespace

bool is_accepted_version_text(std::string_view text) {
    if (text.empty() || text.size() > 96) return false;
    // The ranges are spelled out, so the locale has no influence and bytes of non-ASCII characters
    // fail. "/" and "%" are not in the set.
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.' || c == '_'))
            return false;
    return true;
}

std::string percent_encode_path_segment(std::string_view segment) {
    // The punctuation RFC 3986 allows in a path segment. "%" is missing from it, so a segment that
    // is already encoded gets encoded again: "%20" becomes "%2520".
    static constexpr std::string_view kKept = "-._~!$&'()*+,;=:@";
    std::string out;
    // Works on bytes, so a multi-byte character becomes several escapes: "é" in UTF-8 gives
    // "%C3%A9". The bytes must be unsigned to format as two hex digits.
    for (unsigned char c : segment) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            kKept.find(static_cast<char>(c)) != std::string_view::npos)
            out.push_back(static_cast<char>(c));
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

core::Result<nlohmann::json> list_loader_versions(const net::HttpClients& clients,
                                                  const GameEndpoints& endpoints,
                                                  std::string_view game_version, std::string_view loader,
                                                  const std::optional<core::CancelFlag>& cancel) {
    // Comes before the loader is looked at, so a bad game version is reported even when the loader
    // is unknown too.
    if (!is_accepted_version_text(game_version))
        return std::unexpected(
            core::BackendError(core::codes::kLoaderIncompatible, "Invalid Minecraft version"));
    if (loader == "fabric")
        return list_meta_versions(clients, endpoints.fabric_meta_base(), game_version, loader, cancel);
    if (loader == "quilt")
        return list_meta_versions(clients, endpoints.quilt_meta_base(), game_version, loader, cancel);
    std::string url;
    if (loader == "forge") {
        url = "https://" + endpoints.forge_maven_host + "/net/minecraftforge/forge/maven-metadata.xml";
    } else if (loader == "neoforge") {
        // For 1.20.1 the versions are listed under the "forge" artifact. classify_loader_version
        // and installer_source make the same distinction, and the three have to agree.
        const std::string_view artifact = game_version == "1.20.1" ? "forge" : "neoforge";
        url = fmt::format("https://{}/releases/net/neoforged/{}/maven-metadata.xml",
                          endpoints.neoforge_maven_host, artifact);
    } else {
        return std::unexpected(core::BackendError(core::codes::kLoaderUnsupported, "Unknown mod loader"));
    }
    const std::string text = PELLIX_TRY(fetch_loader_metadata(clients, url, loader, cancel));
    json result = json::array();
    for (std::string& version : maven_metadata_versions(text, game_version, loader))
        result.push_back({{"loader", {{"version", std::move(version)}}}});
    return result;
}

core::Result<nlohmann::json> list_loader_versions(const core::Backend& backend,
                                                  const GameEndpoints& endpoints,
                                                  std::string_view game_version, std::string_view loader,
                                                  const std::optional<core::CancelFlag>& cancel) {
    return list_loader_versions(net::http_clients_of(backend), endpoints, game_version, loader, cancel);
}

core::Result<std::string> fetch_loader_metadata(const net::HttpClients& clients, std::string_view url,
                                                std::string_view loader,
                                                const std::optional<core::CancelFlag>& cancel) {
    auto parsed = net::Url::parse(url);
    if (!parsed) return std::unexpected(core::BackendError(core::codes::kUnsafeUrl, "Invalid metadata URL"));
    // The policy check must pass before a request is built, because the hosts come from the
    // configured endpoints.
    PELLIX_TRY(net::check_public_https_url(*parsed));
    net::HttpRequest request;
    request.url = std::move(*parsed);
    request.timeout = 20s;
    request.cancel = cancel;
    // One predicate serves both the body reader and the status check below, so they cannot
    // disagree on what a success is.
    auto success = [](const net::ResponseHead& head) { return head.status >= 200 && head.status <= 299; };
    net::Response response =
        PELLIX_TRY(net::read_body_limited(clients.public_client, request, net::kJsonBodyLimit, success));
    if (!success(response.head))
        return std::unexpected(
            catalog_error(fmt::format("{} metadata server returned HTTP {}", loader, response.head.status)));
    std::string body = response.body.value_or(std::string());
    // The lossy conversion alters text that is not valid UTF-8, so any difference from the
    // original means the body is refused.
    if (core::utf8_lossy(body) != body) return std::unexpected(catalog_error("Invalid loader metadata text"));
    return body;
}

// Scans for the literal tags instead of parsing XML. "<versions>" and "<versioning>" do not match,
// because the opening tag includes its ">". The values are copied, so the result does not depend
// on `text` staying alive.
std::vector<std::string> maven_metadata_versions(std::string_view text, std::string_view game_version,
                                                 std::string_view loader) {
    static constexpr std::string_view kOpen = "<version>";
    static constexpr std::string_view kClose = "</version>";
    std::vector<std::string> kept;
    for (std::size_t at = text.find(kOpen); at != std::string_view::npos; at = text.find(kOpen, at + 1)) {
        const std::size_t start = at + kOpen.size();
        const std::size_t end = text.find('<', start);
        // The next "<" must start the closing tag. Otherwise the search resumes just after this
        // opening tag, so in "<version>a<version>b</version>" only "b" is found.
        if (end == std::string_view::npos || end == start || text.substr(end, kClose.size()) != kClose)
            continue;
        const std::string_view version = text.substr(start, end - start);
        if (is_accepted_version_text(version) && classify_loader_version(version, game_version, loader))
            kept.emplace_back(version);
        at = end;
    }
    // Collected in document order and returned reversed.
    return {kept.rbegin(), kept.rend()};
}

bool classify_loader_version(std::string_view version, std::string_view game_version,
                             std::string_view loader) {
    // The "-" after the game version keeps longer versions apart: for 1.20.1, "1.20.1-47.2.0"
    // belongs and "1.20.10-1.0" does not. The size test comes first so that the indexed character
    // exists.
    if (loader == "forge" || (loader == "neoforge" && game_version == "1.20.1"))
        return version.size() > game_version.size() && version.starts_with(game_version) &&
               version[game_version.size()] == '-';
    if (loader != "neoforge") return false;
    // A version number that cannot be decoded belongs to no game version.
    const auto derived = neoforge_game_version(version);
    return derived && *derived == game_version;
}

// Each step is checked before the next one is taken, so an element of any shape gives nothing
// instead of throwing.
std::optional<std::string> loader_version_entry(const nlohmann::json& element) {
    if (!element.is_object()) return std::nullopt;
    const auto loader = element.find("loader");
    if (loader == element.end() || !loader->is_object()) return std::nullopt;
    const auto version = loader->find("version");
    if (version == loader->end() || !version->is_string()) return std::nullopt;
    const auto& text = version->get_ref<const std::string&>();
    if (!is_accepted_version_text(text)) return std::nullopt;
    return text;
}

}  // namespace pellix::game

#include "webview/loopback/mapped_network.h"

#include <charconv>

namespace pellix::webview::loopback {

namespace {

net::SocketAddress loopback(std::uint16_t port) {
    return {net::IpAddress::v4(127, 0, 0, 1), port};
}

bool host_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

std::expected<std::pair<std::string, std::uint16_t>, std::string> parse_host_map(std::string_view text) {
    const auto bad = [&] {
        return std::unexpected("invalid --host-map " + std::string(text) + ": expected HOST=127.0.0.1:PORT");
    };
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) return bad();
    std::string host(text.substr(0, eq));
    for (const char c : host)
        if (!host_name_char(c)) return bad();
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    constexpr std::string_view kTarget = "127.0.0.1:";
    const std::string_view target = text.substr(eq + 1);
    if (!target.starts_with(kTarget)) return bad();
    const std::string_view digits = target.substr(kTarget.size());
    unsigned port = 0;
    // from_chars stops at the first character that is not a digit, so comparing end refuses
    // "443x". "70000" parses but fails the range test.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port == 0 ||
        port > 65535)
        return bad();
    return std::pair{std::move(host), static_cast<std::uint16_t>(port)};
}

// The names must already be in lower case, as parse_host_map returns them; resolve lowers only the
// name it is asked for.
MappedNetwork::MappedNetwork(std::map<std::string, std::uint16_t, std::less<>> hosts,
                             std::optional<std::string> ca_pem)
    : hosts_(std::move(hosts)), ca_pem_(std::move(ca_pem)) {}

net::ResolveResult MappedNetwork::resolve(std::string_view host, std::uint16_t port) const {
    std::string folded(host);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (const auto it = hosts_.find(folded); it != hosts_.end())
        return std::vector<net::SocketAddress>{loopback(it->second)};
    return system_.resolve(host, port);
}

bool MappedNetwork::allows_connection(const net::SocketAddress& address) const {
    // Address and port must both match a mapping.
    for (const auto& [host, port] : hosts_)
        if (address == loopback(port)) return true;
    return net::is_public_ip(address.ip);
}

std::optional<std::string> MappedNetwork::trusted_certificates() const {
    return ca_pem_;
}

}  // namespace pellix::webview::loopback

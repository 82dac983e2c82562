#include "net/ip_address.h"

namespace pellix::net {

namespace {

bool is_public_v4(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    if (a == 0 || a == 10 || a == 127 || a >= 224) return false;
    if (a == 100 && (b & 0xC0) == 64) return false;  // 100.64.0.0/10, shared address space
    if (a == 169 && b == 254) return false;          // link-local
    if (a == 172 && (b & 0xF0) == 16) return false;  // 172.16.0.0/12
    if (a == 192 && b == 0) return false;            // 192.0.0.0/16, the whole of it
    if (a == 192 && b == 168) return false;
    if (a == 198 && (b & 0xFE) == 18) return false;  // 198.18.0.0/15, benchmarking
    if (a == 198 && b == 51 && c == 100) return false;
    if (a == 203 && b == 0 && c == 113) return false;
    return true;
}

}  // namespace

IpAddress IpAddress::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    IpAddress address;
    address.bytes_[0] = a;
    address.bytes_[1] = b;
    address.bytes_[2] = c;
    address.bytes_[3] = d;
    return address;
}

IpAddress IpAddress::v6(const std::array<std::uint8_t, 16>& bytes) {
    IpAddress address;
    address.v6_ = true;
    address.bytes_ = bytes;
    return address;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    const auto parsed = platform::parse_ip_text(text);
    if (!parsed) return std::nullopt;
    IpAddress address;
    address.v6_ = parsed->v6;
    address.bytes_ = parsed->bytes;
    return address;
}

std::string IpAddress::to_string() const {
    return platform::ip_text(platform::IpEndpoint{.v6 = v6_, .bytes = bytes_, .port = 0});
}

std::string SocketAddress::to_string() const {
    const std::string host = ip.is_v4() ? ip.to_string() : "[" + ip.to_string() + "]";
    return host + ":" + std::to_string(port);
}

SocketAddress socket_address_of(const platform::IpEndpoint& endpoint) {
    const auto& b = endpoint.bytes;
    const IpAddress ip = endpoint.v6 ? IpAddress::v6(b) : IpAddress::v4(b[0], b[1], b[2], b[3]);
    return SocketAddress{ip, endpoint.port};
}

std::optional<SocketAddress> from_sockaddr(const sockaddr* address, std::size_t length) {
    const auto endpoint = platform::endpoint_of_socket_address(address, length);
    if (!endpoint) return std::nullopt;
    return socket_address_of(*endpoint);
}

bool is_public_ip(const IpAddress& address) {
    const auto b = address.bytes();
    if (address.is_v4()) return is_public_v4(b[0], b[1], b[2]);

    // ::ffff:a.b.c.d carries an IPv4 address and is judged as that address.
    bool mapped = b[10] == 0xFF && b[11] == 0xFF;
    for (int i = 0; i < 10 && mapped; ++i)
        mapped = b[i] == 0;
    if (mapped) return is_public_v4(b[12], b[13], b[14]);

    if ((b[0] & 0xE0) != 0x20) return false;  // only global unicast, 2000::/3
    const unsigned first = (unsigned{b[0]} << 8) | b[1];
    const unsigned second = (unsigned{b[2]} << 8) | b[3];
    if (first == 0x2001 && second <= 0x01FF) return false;  // 2001::/23, special-purpose
    if (first == 0x2001 && second == 0x0DB8) return false;  // documentation
    if (first == 0x2002) return false;                      // 6to4
    return true;
}

}  // namespace pellix::net

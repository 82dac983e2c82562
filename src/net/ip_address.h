#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ip_socket.h"

struct sockaddr;

namespace pellix::net {

// An IPv4 or IPv6 address as raw network-order bytes.
class IpAddress {
  public:
    static IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    static IpAddress v6(const std::array<std::uint8_t, 16>& bytes);
    // Reads the textual forms the system accepts (dotted decimal, RFC 4291 hexadecimal groups).
    // Shorthand IPv4 forms such as "127.1" or hexadecimal octets are not addresses here.
    static std::optional<IpAddress> parse(std::string_view text);

    bool is_v4() const { return !v6_; }
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), v6_ ? 16u : 4u}; }
    std::string to_string() const;

    bool operator==(const IpAddress&) const = default;

  private:
    bool v6_ = false;
    std::array<std::uint8_t, 16> bytes_{};
};

// An address with a TCP port: one connection target.
struct SocketAddress {
    IpAddress ip;
    std::uint16_t port = 0;

    // "1.2.3.4:443" or "[2a00::1]:443".
    std::string to_string() const;
    bool operator==(const SocketAddress&) const = default;
};

// The address and port of an endpoint the system's socket layer gave.
SocketAddress socket_address_of(const platform::IpEndpoint& endpoint);

// The socket address of an AF_INET or AF_INET6 `sockaddr` of `length` bytes; none for any other
// family or a length too short for the family.
std::optional<SocketAddress> from_sockaddr(const sockaddr* address, std::size_t length);

// True when the address belongs to the public Internet. Private, loopback, link-local, shared,
// benchmarking, documentation, multicast and reserved ranges are not public; an IPv6 address must be
// global unicast (2000::/3) outside 2001::/23, 2001:db8::/32 and 2002::/16, and an IPv4-mapped
// IPv6 address is judged as the IPv4 address it carries.
bool is_public_ip(const IpAddress& address);

}  // namespace pellix::net

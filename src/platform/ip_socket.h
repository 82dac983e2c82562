#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

// IP addresses as the system's socket layer carries them, host-name lookup, and the sockets the
// HTTP client connects. The network policy (which addresses may be reached) lives above this.
namespace pellix::platform {

// An IPv4 or IPv6 address with a TCP port. The address bytes are in network order; an IPv4
// address uses the first 4.
struct IpEndpoint {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};
    std::uint16_t port = 0;
};

// Reads the text forms the system accepts: dotted decimal for IPv4, RFC 4291 hexadecimal groups
// for IPv6. Shorthand IPv4 forms such as "127.1" or hexadecimal octets are not addresses here. The
// port is 0.
std::optional<IpEndpoint> parse_ip_text(std::string_view text);

// "1.2.3.4" or "2a00::1": the address alone, without the port.
std::string ip_text(const IpEndpoint& address);

// The endpoint of a socket address the system or libcurl handed over: `address` points at `length`
// bytes of one. None for a family other than IPv4 and IPv6, or a length too short for the family.
std::optional<IpEndpoint> endpoint_of_socket_address(const void* address, std::size_t length);

// The addresses the system's resolver gives for a host name, for TCP, in its order (duplicates
// left in); the ports are 0. A failure is the resolver's own text.
std::expected<std::vector<IpEndpoint>, std::string> resolve_tcp_host(const std::string& name);

// A new socket, closed on exec, of the family, type and protocol libcurl asks for (the system's
// own numbers, passed through as they come).
IoResult<UniqueFd> open_socket(int family, int type, int protocol);

}  // namespace pellix::platform

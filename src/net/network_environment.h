#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/ip_address.h"

namespace pellix::net {

inline constexpr std::string_view kNonPublicDnsMessage = "DNS destination is outside the public network";
inline constexpr std::string_view kNonPublicConnectMessage = "Connection to a non-public address refused";

// The addresses to try for one host, or why there are none.
using ResolveResult = std::expected<std::vector<SocketAddress>, std::string>;

// What the HTTP clients take from the network they run on: name resolution, the check that every
// socket passes before it connects, and the certificates they trust. Production is the system
// resolver and CA store with public addresses only; tests hand in a network that also reaches
// their loopback servers.
class NetworkEnvironment {
  public:
    virtual ~NetworkEnvironment() = default;

    // The addresses to connect to for `host` (no brackets, no trailing dot needed) on `port`.
    virtual ResolveResult resolve(std::string_view host, std::uint16_t port) const = 0;

    // Asked for every socket just before it connects, whatever resolved the address.
    virtual bool allows_connection(const SocketAddress& address) const = 0;

    // PEM certificates to trust instead of the system store; none means the system store.
    virtual std::optional<std::string> trusted_certificates() const = 0;
};

// The answers of one lookup, all public, in the resolver's order; an empty list, or any non-public
// answer even beside public ones, refuses the whole name.
ResolveResult public_dns_answers(std::vector<SocketAddress> answers);

// Host-name resolution through the operating system's resolver that yields public addresses only.
// An address literal yields itself without a lookup (and is judged like any answer).
class PublicDnsResolver {
  public:
    ResolveResult resolve(std::string_view host, std::uint16_t port) const;
};

// The shipped network: PublicDnsResolver, public addresses only, the system CA store. Nothing in the
// environment or the settings changes it.
std::shared_ptr<const NetworkEnvironment> system_network();

}  // namespace pellix::net

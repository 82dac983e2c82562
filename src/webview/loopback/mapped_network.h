#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/network_environment.h"

// The network of the test host: named outside hosts are sent to loopback HTTPS servers, trusted
// through a given certificate authority. Only pellix-testhost links this; the shipped program has no
// way to reach loopback.
namespace pellix::webview::loopback {

// "HOST=127.0.0.1:PORT": a host name (no scheme, port or path) and a loopback port 1..65535.
std::expected<std::pair<std::string, std::uint16_t>, std::string> parse_host_map(std::string_view text);

// A mapped name resolves to 127.0.0.1 on its server's port, and the connection check accepts exactly
// those answers besides public addresses. Every other name is resolved and judged as in production.
// With a CA, only it is trusted; without one, the system store.
class MappedNetwork final : public net::NetworkEnvironment {
  public:
    MappedNetwork(std::map<std::string, std::uint16_t, std::less<>> hosts, std::optional<std::string> ca_pem);

    net::ResolveResult resolve(std::string_view host, std::uint16_t port) const override;
    bool allows_connection(const net::SocketAddress& address) const override;
    std::optional<std::string> trusted_certificates() const override;

  private:
    std::map<std::string, std::uint16_t, std::less<>> hosts_;
    std::optional<std::string> ca_pem_;
    net::PublicDnsResolver system_;
};

}  // namespace pellix::webview::loopback

#include "net/network_environment.h"

#include <memory>

namespace pellix::net {

namespace {

class SystemNetwork final : public NetworkEnvironment {
  public:
    ResolveResult resolve(std::string_view host, std::uint16_t port) const override {
        return resolver_.resolve(host, port);
    }
    bool allows_connection(const SocketAddress& address) const override { return is_public_ip(address.ip); }
    std::optional<std::string> trusted_certificates() const override { return std::nullopt; }

  private:
    PublicDnsResolver resolver_;
};

}  // namespace

ResolveResult public_dns_answers(std::vector<SocketAddress> answers) {
    if (answers.empty()) return std::unexpected(std::string(kNonPublicDnsMessage));
    for (const auto& answer : answers)
        if (!is_public_ip(answer.ip)) return std::unexpected(std::string(kNonPublicDnsMessage));
    return answers;
}

ResolveResult PublicDnsResolver::resolve(std::string_view host, std::uint16_t port) const {
    if (auto literal = IpAddress::parse(host)) return public_dns_answers({SocketAddress{*literal, port}});
    if (host.empty() || host.find('\0') != std::string_view::npos)
        return std::unexpected(std::string("Invalid host name"));

    auto found = platform::resolve_tcp_host(std::string(host));
    if (!found) return std::unexpected(std::move(found).error());

    std::vector<SocketAddress> answers;
    for (const platform::IpEndpoint& endpoint : *found) {
        SocketAddress address = socket_address_of(endpoint);
        address.port = port;
        bool seen = false;
        for (const auto& known : answers)
            seen = seen || known == address;
        if (!seen) answers.push_back(address);
    }
    return public_dns_answers(std::move(answers));
}

std::shared_ptr<const NetworkEnvironment> system_network() {
    static const auto network = std::make_shared<const SystemNetwork>();
    return network;
}

}  // namespace pellix::net

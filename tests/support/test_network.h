#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "net/network_environment.h"
#include "support/test_tls.h"

namespace pellix::testing {

// An HTTPS server on 127.0.0.1 with a certificate for `names`, signed by the shared test authority
// (or by `authority` when given). Register routes on server() before start(); the destructor stops
// it and waits for its thread.
class TestHttpsServer {
  public:
    explicit TestHttpsServer(std::vector<std::string> names,
                             const TestCertificateAuthority& authority = TestCertificateAuthority::shared());
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    httplib::Server& server() { return *server_; }
    void start();

    std::uint16_t port() const { return port_; }
    const std::vector<std::string>& names() const { return names_; }
    // TCP connections the server has accepted so far.
    int connections() const { return connections_->load(); }

  private:
    std::vector<std::string> names_;
    IssuedCertificate certificate_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::shared_ptr<std::atomic<int>> connections_ = std::make_shared<std::atomic<int>>(0);
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The network of a test: outside host names mapped to loopback test servers, trusted through the
// test authority. A mapped name resolves to 127.0.0.1 on its server's port and the connection check
// accepts exactly those answers besides public addresses. Every other name is resolved and judged
// as in production; answer() scripts what the resolver says for a name, still judged as in
// production, and answer_unjudged() hands an answer straight to the client, to prove that the
// connection check refuses it on its own.
class TestNetwork final : public net::NetworkEnvironment {
  public:
    TestNetwork() = default;

    void map(const std::string& host, std::uint16_t port);
    void map(const TestHttpsServer& server);
    void answer(const std::string& host, std::vector<net::SocketAddress> answers);
    void answer_unjudged(const std::string& host, std::vector<net::SocketAddress> answers);

    net::ResolveResult resolve(std::string_view host, std::uint16_t port) const override;
    bool allows_connection(const net::SocketAddress& address) const override;
    std::optional<std::string> trusted_certificates() const override;

    // Connection checks that refused an address, in order.
    std::vector<net::SocketAddress> refused() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::uint16_t, std::less<>> mapped_;
    std::map<std::string, std::vector<net::SocketAddress>, std::less<>> scripted_;
    std::map<std::string, std::vector<net::SocketAddress>, std::less<>> unjudged_;
    mutable std::vector<net::SocketAddress> refused_;
    net::PublicDnsResolver system_;
};

// 127.0.0.1 on `port`.
net::SocketAddress loopback(std::uint16_t port);

}  // namespace pellix::testing

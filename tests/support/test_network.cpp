/*
 * Runs HTTPS servers on loopback and steers a client's name lookups and connection checks towards
 * them. A server binds its port on construction and serves after start(); map() then ties its
 * names to that port. TestNetwork consults its tables on each lookup and connection check, under
 * one mutex, so entries can be added while clients run.
 */
#include "support/test_network.h"

#include <stdexcept>

namespace pellix::testing {

namespace {

// Counts the connections httplib accepts; each one becomes one queued task.
class CountingQueue final : public httplib::TaskQueue {
  public:
    // The counter is shared with the server object, so it can be read there while the queue
    // belongs to httplib.
    explicit CountingQueue(std::shared_ptr<std::atomic<int>> count) : count_(std::move(count)), pool_(8) {}
    void enqueue(std::function<void()> fn) override {
        count_->fetch_add(1);
        pool_.enqueue(std::move(fn));
    }
    void shutdown() override { pool_.shutdown(); }

  private:
    std::shared_ptr<std::atomic<int>> count_;
    httplib::ThreadPool pool_;
};

}  // namespace

// The certificate is issued from names_, not from the moved-out parameter; this relies on names_
// being declared before certificate_.
TestHttpsServer::TestHttpsServer(std::vector<std::string> names, const TestCertificateAuthority& authority)
    : names_(std::move(names)), certificate_(authority.issue(names_)) {
    server_ = std::make_unique<httplib::SSLServer>(certificate_.certificate.get(), certificate_.key.get());
    if (!server_->is_valid()) throw std::runtime_error("test server: TLS setup failed");
    server_->new_task_queue = [count = connections_] { return new CountingQueue(count); };
    // Without it every response waits out the client's delayed ACK between its head and its body.
    server_->set_tcp_nodelay(true);
    // Binding here lets the system pick a free port, so port() is known before start().
    const int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("test server: cannot bind a loopback port");
    port_ = static_cast<std::uint16_t>(port);
}

void TestHttpsServer::start() {
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits until the server runs, so that a stop() right after start() has a running server to
    // act on and the join can finish.
    while (!server_->is_running())
        std::this_thread::yield();
}

TestHttpsServer::~TestHttpsServer() {
    server_->stop();
    // The thread is not joinable when start() was never called.
    if (thread_.joinable()) thread_.join();
}

net::SocketAddress loopback(std::uint16_t port) {
    return {net::IpAddress::v4(127, 0, 0, 1), port};
}

void TestNetwork::map(const std::string& host, std::uint16_t port) {
    std::lock_guard lock(mutex_);
    mapped_[host] = port;
}

void TestNetwork::map(const TestHttpsServer& server) {
    for (const auto& name : server.names())
        map(name, server.port());
}

void TestNetwork::answer(const std::string& host, std::vector<net::SocketAddress> answers) {
    std::lock_guard lock(mutex_);
    scripted_[host] = std::move(answers);
}

void TestNetwork::answer_unjudged(const std::string& host, std::vector<net::SocketAddress> answers) {
    std::lock_guard lock(mutex_);
    unjudged_[host] = std::move(answers);
}

// The first table that knows the host wins: mapped, then unjudged, then scripted. The lock is
// released before the system resolver runs, so a slow lookup does not hold up other threads.
net::ResolveResult TestNetwork::resolve(std::string_view host, std::uint16_t port) const {
    {
        std::lock_guard lock(mutex_);
        if (auto it = mapped_.find(host); it != mapped_.end())
            return std::vector<net::SocketAddress>{loopback(it->second)};
        if (auto it = unjudged_.find(host); it != unjudged_.end()) return it->second;
        if (auto it = scripted_.find(host); it != scripted_.end()) {
            auto answers = it->second;
            // Scripted answers take the requested port: one scripted with port 0 comes out with
            // 443 when 443 is asked for. Unjudged answers keep their own.
            for (auto& answer : answers)
                answer.port = port;
            return net::public_dns_answers(std::move(answers));
        }
    }
    return system_.resolve(host, port);
}

bool TestNetwork::allows_connection(const net::SocketAddress& address) const {
    std::lock_guard lock(mutex_);
    for (const auto& [host, port] : mapped_)
        if (address == loopback(port)) return true;
    if (net::is_public_ip(address.ip)) return true;
    refused_.push_back(address);
    return false;
}

std::optional<std::string> TestNetwork::trusted_certificates() const {
    return TestCertificateAuthority::shared().certificate_pem();
}

std::vector<net::SocketAddress> TestNetwork::refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

}  // namespace pellix::testing

#include "webview/loopback/mapped_network.h"

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "net/http_body.h"
#include "net/http_client.h"
#include "support/test_network.h"

namespace {

using namespace std::chrono_literals;
using pellix::net::IpAddress;
using pellix::net::SocketAddress;
using pellix::testing::TestCertificateAuthority;
using pellix::testing::TestHttpsServer;
using pellix::webview::loopback::MappedNetwork;
using pellix::webview::loopback::parse_host_map;

TEST(HostMap, ParsesOnlyAHostNameAndALoopbackPort) {
    struct Case {
        std::string_view text;
        bool ok;
        std::string_view host;
        std::uint16_t port;
    };
    const std::array<Case, 12> cases{{
        {"api.modrinth.com=127.0.0.1:8443", true, "api.modrinth.com", 8443},
        {"Meta.Fabricmc.NET=127.0.0.1:1", true, "meta.fabricmc.net", 1},
        {"a=127.0.0.1:65535", true, "a", 65535},
        {"a=127.0.0.1:0", false, "", 0},
        {"a=127.0.0.1:65536", false, "", 0},
        {"a=127.0.0.1:", false, "", 0},
        {"a=127.0.0.1:80x", false, "", 0},
        {"a=10.0.0.1:80", false, "", 0},
        {"a=localhost:80", false, "", 0},
        {"=127.0.0.1:80", false, "", 0},
        {"https://a=127.0.0.1:80", false, "", 0},
        {"a.example:443=127.0.0.1:80", false, "", 0},
    }};
    for (const Case& c : cases) {
        const auto parsed = parse_host_map(c.text);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
        if (!c.ok) {
            // The message shows the expected form, so someone who mistyped a mapping can correct
            // it from the error alone.
            EXPECT_NE(parsed.error().find("HOST=127.0.0.1:PORT"), std::string::npos);
            continue;
        }
        EXPECT_EQ(parsed->first, c.host);
        EXPECT_EQ(parsed->second, c.port);
    }
}

TEST(MappedNetwork, SendsMappedNamesToTheirLoopbackPortAndAcceptsOnlyThose) {
    const MappedNetwork network({{"api.example.test", 4100}}, std::nullopt);
    // The name is matched without regard to case, and the requested port 443 is replaced by the
    // mapped one, 4100.
    const auto mapped = network.resolve("API.example.test", 443);
    ASSERT_TRUE(mapped.has_value());
    ASSERT_EQ(mapped->size(), 1u);
    EXPECT_EQ(mapped->front(), (SocketAddress{IpAddress::v4(127, 0, 0, 1), 4100}));
    EXPECT_TRUE(network.allows_connection({IpAddress::v4(127, 0, 0, 1), 4100}));
    // Loopback is opened for the mapped port alone: a neighbouring port is refused, and so is the
    // mapped port on a private address. Public addresses stay reachable.
    EXPECT_FALSE(network.allows_connection({IpAddress::v4(127, 0, 0, 1), 4101}));
    EXPECT_FALSE(network.allows_connection({IpAddress::v4(192, 168, 1, 1), 4100}));
    EXPECT_TRUE(network.allows_connection({IpAddress::v4(1, 1, 1, 1), 443}));
    // Unmapped names are judged as in production: loopback answers are refused.
    EXPECT_FALSE(network.resolve("localhost", 443).has_value());
    EXPECT_FALSE(network.resolve("127.0.0.1", 443).has_value());
    EXPECT_EQ(network.trusted_certificates(), std::nullopt);
}

TEST(MappedNetwork, ReachesAMappedHttpsServerTrustedThroughTheGivenAuthority) {
    TestHttpsServer server({"api.example.test"});
    server.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hi", "text/plain");
    });
    // Has to run before server.port() is used in the mappings below.
    server.start();
    const auto get = [](const std::shared_ptr<const MappedNetwork>& network) {
        auto client = pellix::net::http_client_builder(network).user_agent("t").timeout(10s).build();
        EXPECT_TRUE(client.has_value());
        pellix::net::HttpRequest request;
        // The URL names no port, so the client asks for 443 and only the mapping leads it to the
        // test server.
        request.url = pellix::net::Url::parse("https://api.example.test/hello").value();
        return pellix::net::read_body_limited(*client, request, 1024);
    };
    // The map's std::less<> comparator permits lookups by string_view without building a
    // std::string.
    const auto trusted = get(std::make_shared<const MappedNetwork>(
        std::map<std::string, std::uint16_t, std::less<>>{{"api.example.test", server.port()}},
        TestCertificateAuthority::shared().certificate_pem()));
    ASSERT_TRUE(trusted.has_value()) << trusted.error().message;
    EXPECT_EQ(trusted->body, "hi");
    // Without the authority the system store does not know the server's certificate.
    const auto untrusted = get(std::make_shared<const MappedNetwork>(
        std::map<std::string, std::uint16_t, std::less<>>{{"api.example.test", server.port()}},
        std::nullopt));
    // The mapping is the same as in the successful request and only the authority is left out, so
    // the failure shows that a mapped name does not switch off certificate checks.
    EXPECT_FALSE(untrusted.has_value());
}

}  // namespace

/*
 * Covers the conversions between raw socket addresses, IP text and endpoints, then host lookup and
 * socket creation. Addresses are built by hand with the system's own calls, so the expected values
 * do not depend on the functions under test. The lookup and socket tests use the running system,
 * but need nothing beyond the local machine's name and IPv4 support.
 */
#include "platform/ip_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

using namespace pellix::platform;

TEST(EndpointOfSocketAddress, ReadsIpv4AndIpv6AndRefusesOtherFamiliesAndShortLengths) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(443);
    ASSERT_EQ(::inet_pton(AF_INET, "192.0.2.7", &v4.sin_addr), 1);
    auto four = endpoint_of_socket_address(&v4, sizeof v4);
    ASSERT_TRUE(four);
    EXPECT_FALSE(four->v6);
    // The port went in as htons(443), in network byte order, and must come out in host order.
    EXPECT_EQ(four->port, 443);
    EXPECT_EQ(ip_text(*four), "192.0.2.7");

    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(8443);
    ASSERT_EQ(::inet_pton(AF_INET6, "2001:db8::1", &v6.sin6_addr), 1);
    auto six = endpoint_of_socket_address(&v6, sizeof v6);
    ASSERT_TRUE(six);
    EXPECT_TRUE(six->v6);
    EXPECT_EQ(six->port, 8443);
    EXPECT_EQ(ip_text(*six), "2001:db8::1");

    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    EXPECT_FALSE(endpoint_of_socket_address(&local, sizeof local));
    // The family says IPv6, but the stated length is that of the smaller sockaddr_in. The length
    // has to be checked against the family before the address is read.
    EXPECT_FALSE(endpoint_of_socket_address(&v6, sizeof v4)) << "too short for IPv6";
    // One byte does not even cover the family field.
    EXPECT_FALSE(endpoint_of_socket_address(&v4, 1));
    EXPECT_FALSE(endpoint_of_socket_address(nullptr, sizeof v4));
}

TEST(ParseIpText, RoundTripsTheSystemsTextForms) {
    // These are already in the form the system prints, otherwise the text could not come back
    // identical. The last one must stay a mapped IPv6 address and not turn into plain 10.0.0.1.
    for (const char* text : {"127.0.0.1", "::1", "2a00:1450::200e", "::ffff:10.0.0.1"}) {
        auto parsed = parse_ip_text(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(ip_text(*parsed), text);
    }
    for (const char* text : {"", "127.1", "0x7f.0.0.1", "1.2.3.4:80", "localhost"})
        EXPECT_FALSE(parse_ip_text(text)) << text;
}

TEST(ResolveTcpHost, AnswersLocalhostWithALoopbackAddress) {
    auto answers = resolve_tcp_host("localhost");
    ASSERT_TRUE(answers) << answers.error();
    ASSERT_FALSE(answers->empty());
    // Which loopback family comes back, and in what order, depends on the host's configuration, so
    // either one will do.
    EXPECT_TRUE(std::ranges::any_of(*answers, [](const IpEndpoint& endpoint) {
        return ip_text(endpoint) == "127.0.0.1" || ip_text(endpoint) == "::1";
    }));
}

TEST(OpenSocket, OpensASocketClosedOnExec) {
    auto socket = open_socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(socket) << socket.error().text;
    EXPECT_NE(::fcntl(socket->get(), F_GETFD) & FD_CLOEXEC, 0);
    int type = 0;
    socklen_t length = sizeof type;
    ASSERT_EQ(::getsockopt(socket->get(), SOL_SOCKET, SO_TYPE, &type, &length), 0);
    EXPECT_EQ(type, SOCK_STREAM);
    // No address family is -1, so the system call fails and the failure must arrive as an empty
    // result.
    EXPECT_FALSE(open_socket(-1, SOCK_STREAM, 0));
}

#include "net/network_environment.h"

#include <vector>

#include <gtest/gtest.h>

using pellix::net::IpAddress;
using pellix::net::kNonPublicDnsMessage;
using pellix::net::public_dns_answers;
using pellix::net::PublicDnsResolver;
using pellix::net::SocketAddress;
using pellix::net::system_network;

namespace {

SocketAddress at(const char* ip) {
    return {*IpAddress::parse(ip), 443};
}

}  // namespace

TEST(PublicDnsAnswers, KeepsAllPublicAnswersInOrderAndRefusesAnyNonPublicOne) {
    struct Case {
        std::vector<SocketAddress> answers;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {{at("93.184.216.34"), at("2606:2800:220:1::1")}, true},
        {{}, false},
        {{at("10.0.0.5")}, false},
        {{at("93.184.216.34"), at("10.0.0.5")}, false},  // one private answer refuses the name
        {{at("2606:2800:220:1::1"), at("::ffff:192.168.0.1")}, false},
        {{at("fe80::1"), at("8.8.8.8")}, false},
    };
    for (const auto& [answers, accepted] : cases) {
        auto result = public_dns_answers(answers);
        EXPECT_EQ(result.has_value(), accepted) << answers.size();
        if (accepted)
            EXPECT_EQ(*result, answers);
        else
            EXPECT_EQ(result.error(), kNonPublicDnsMessage);
    }
}

TEST(PublicDnsResolver, JudgesAddressLiteralsWithoutALookup) {
    const PublicDnsResolver resolver;
    EXPECT_EQ(resolver.resolve("127.0.0.1", 443).error(), kNonPublicDnsMessage);
    EXPECT_EQ(resolver.resolve("::1", 443).error(), kNonPublicDnsMessage);
    auto answer = resolver.resolve("2a00::1", 8443);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->front().to_string(), "[2a00::1]:8443");
}

TEST(PublicDnsResolver, RefusesANameTheSystemResolvesToLoopback) {
    // "localhost" comes from the hosts file, so this needs no network.
    EXPECT_EQ(PublicDnsResolver().resolve("localhost", 443).error(), kNonPublicDnsMessage);
}

TEST(SystemNetwork, ChecksConnectionsAgainstThePublicRuleAndTrustsTheSystemStore) {
    auto network = system_network();
    EXPECT_FALSE(network->allows_connection(at("127.0.0.1")));
    EXPECT_FALSE(network->allows_connection(at("::ffff:10.1.1.1")));
    EXPECT_TRUE(network->allows_connection(at("8.8.8.8")));
    EXPECT_FALSE(network->trusted_certificates().has_value());
}

#include "net/ip_address.h"

#include <array>
#include <string_view>

#include <gtest/gtest.h>

using pellix::net::IpAddress;
using pellix::net::is_public_ip;

TEST(IsPublicIp, JudgesEveryNonPublicRangeAndItsNeighbours) {
    struct Case {
        std::string_view address;
        bool is_public;
    };
    constexpr std::array<Case, 58> kCases{{
        // IPv4 ranges refused by their first octet.
        {"0.0.0.0", false},
        {"0.255.1.2", false},
        {"10.1.2.3", false},
        {"127.0.0.1", false},
        {"127.255.255.254", false},
        {"224.0.0.1", false},
        {"239.255.255.255", false},
        {"240.0.0.1", false},
        {"255.255.255.255", false},
        {"223.255.255.255", true},
        {"1.1.1.1", true},
        {"11.0.0.1", true},
        {"126.255.255.255", true},
        {"128.0.0.1", true},
        // Shared address space 100.64.0.0/10.
        {"100.63.255.255", true},
        {"100.64.0.0", false},
        {"100.100.0.1", false},
        {"100.127.255.255", false},
        {"100.128.0.1", true},
        // Link-local, private, special-purpose, benchmarking and documentation blocks.
        {"169.254.1.1", false},
        {"169.253.1.1", true},
        {"172.15.255.255", true},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.0.0.1", false},
        {"192.0.2.1", false},
        {"192.0.5.1", false},
        {"192.1.0.1", true},
        {"192.168.1.1", false},
        {"192.169.0.1", true},
        {"198.17.255.255", true},
        {"198.18.0.1", false},
        {"198.19.255.255", false},
        {"198.20.0.1", true},
        {"198.51.100.7", false},
        {"198.51.101.7", true},
        {"203.0.113.9", false},
        {"203.0.114.9", true},
        // IPv6: only global unicast outside the special blocks.
        {"::", false},
        {"::1", false},
        {"fd00::1", false},
        {"fc00::1", false},
        {"fe80::1", false},
        {"ff02::1", false},
        {"2001:db8::1", false},
        {"2002::1", false},
        {"2001::1", false},
        {"2001:1ff::1", false},
        {"2001:200::1", true},
        {"2a00::1", true},
        {"2606:4700::1111", true},
        {"3fff:ffff::1", true},
        {"4000::1", false},
        // IPv4-mapped addresses follow the IPv4 rule; other embeddings are not global unicast.
        {"::ffff:127.0.0.1", false},
        {"::ffff:10.0.0.1", false},
        {"::ffff:8.8.8.8", true},
        {"::127.0.0.1", false},
    }};
    for (const auto& [text, expected] : kCases) {
        auto address = IpAddress::parse(text);
        ASSERT_TRUE(address.has_value()) << text;
        EXPECT_EQ(is_public_ip(*address), expected) << text;
    }
}

TEST(IpAddress, ParsesStrictTextualFormsOnly) {
    for (std::string_view text :
         {"127.1", "0x7f.0.0.1", "1.2.3.4.5", "256.0.0.1", "", "[::1]", "::1%eth0", "a.b"})
        EXPECT_FALSE(IpAddress::parse(text).has_value()) << text;
    EXPECT_EQ(IpAddress::parse("192.0.2.10")->to_string(), "192.0.2.10");
    EXPECT_EQ(IpAddress::parse("2A00:0::1")->to_string(), "2a00::1");
    EXPECT_FALSE(IpAddress::parse("2a00::1")->is_v4());
}

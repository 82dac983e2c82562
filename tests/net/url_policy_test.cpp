#include "net/url_policy.h"

#include <array>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

using pellix::net::check_public_https_url;
using pellix::net::kLocalDestinationMessage;
using pellix::net::kTooManyRedirectsMessage;
using pellix::net::kUnsafeRedirectMessage;
using pellix::net::kUnsafeUrlMessage;
using pellix::net::public_redirect_policy;
using pellix::net::Url;

namespace {

Url url(std::string_view text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Url());
}

}  // namespace

TEST(CheckPublicHttpsUrl, AcceptsPublicHttpsAndRefusesEverythingElse) {
    struct Case {
        std::string_view url;
        std::string_view message;  // empty: accepted
    };
    constexpr std::string_view kOk;
    constexpr std::array<Case, 36> kCases{{
        {"https://example.com/file.jar", kOk},
        {"https://example.com:443/file.jar", kOk},
        {"HTTPS://Example.COM/a?b=c", kOk},
        {"https://example.com./a", kOk},
        {"https://my.local.example.com/x", kOk},  // ".local" only refused at the end
        {"https://192.1.0.1/x", kOk},
        {"https://100.128.0.1/x", kOk},
        {"https://[2a00::1]/x", kOk},
        {"https://[2001:200::1]/x", kOk},
        {"http://example.com/x", kUnsafeUrlMessage},
        {"ftp://example.com/x", kUnsafeUrlMessage},
        {"file:///etc/passwd", kUnsafeUrlMessage},
        {"https://example.com:8443/x", kUnsafeUrlMessage},
        {"https://example.com:80/x", kUnsafeUrlMessage},
        {"https://user@example.com/x", kUnsafeUrlMessage},
        {"https://user:secret@example.com/x", kUnsafeUrlMessage},
        {"https://@example.com/x", kUnsafeUrlMessage},
        {"https://example.com/x#", kUnsafeUrlMessage},
        {"https://example.com/x#part", kUnsafeUrlMessage},
        {"https://localhost/x", kUnsafeUrlMessage},
        {"https://localhost./x", kUnsafeUrlMessage},
        {"https://LOCALHOST/x", kUnsafeUrlMessage},
        {"https://printer.local/x", kUnsafeUrlMessage},
        {"https://router.home/x", kUnsafeUrlMessage},
        {"https://nas.lan/x", kUnsafeUrlMessage},
        {"https://db.internal/x", kUnsafeUrlMessage},
        {"https://app.localhost/x", kUnsafeUrlMessage},
        {"https://intranet/x", kUnsafeUrlMessage},
        {"https://10.1.2.3/x", kLocalDestinationMessage},
        {"https://192.0.5.1/x", kLocalDestinationMessage},
        {"https://100.100.0.1/x", kLocalDestinationMessage},
        {"https://127.0.0.1/x", kLocalDestinationMessage},
        {"https://0x7f.1/x", kLocalDestinationMessage},  // the shorthand libcurl would connect to
        {"https://[::ffff:127.0.0.1]/x", kLocalDestinationMessage},
        {"https://[::1]/x", kLocalDestinationMessage},
        {"https://[fd00::1]/x", kLocalDestinationMessage},
    }};
    for (const auto& [text, message] : kCases) {
        auto result = check_public_https_url(url(text));
        if (message.empty()) {
            EXPECT_TRUE(result.has_value()) << text << ": " << result.error().message;
            continue;
        }
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_EQ(result.error().code, "unsafe_url") << text;
        EXPECT_EQ(result.error().message, message) << text;
        EXPECT_FALSE(result.error().retryable);
    }
}

TEST(CheckPublicHttpsUrl, RefusesTheRemainingIpv6DocumentationAndTransitionBlocks) {
    for (std::string_view text : {"https://[2001:db8::1]/", "https://[2002::1]/", "https://[2001:1ff::1]/"})
        EXPECT_EQ(check_public_https_url(url(text)).error().message, kLocalDestinationMessage) << text;
}

TEST(PublicRedirectPolicy, FollowsFourRedirectsAndRefusesTheFifth) {
    std::vector<Url> visited = {url("https://example.com/0")};
    const Url next = url("https://example.com/next");
    for (int hop = 1; hop <= 4; ++hop) {
        EXPECT_TRUE(public_redirect_policy(next, visited).has_value()) << hop;
        visited.push_back(next);
    }
    auto fifth = public_redirect_policy(next, visited);
    ASSERT_FALSE(fifth.has_value());
    EXPECT_EQ(fifth.error(), kTooManyRedirectsMessage);
}

TEST(PublicRedirectPolicy, RefusesUnsafeTargetsWithItsOwnMessage) {
    const std::vector<Url> visited = {url("https://example.com/")};
    for (std::string_view text :
         {"http://example.com/", "https://10.0.0.1/", "https://localhost/", "https://a.b:444/"}) {
        auto decision = public_redirect_policy(url(text), visited);
        ASSERT_FALSE(decision.has_value()) << text;
        EXPECT_EQ(decision.error(), kUnsafeRedirectMessage) << text;
    }
}

TEST(Url, JoinsRedirectLocationsAndKeepsFragmentMarks) {
    const Url base = url("https://example.com/a/b?q=1");
    EXPECT_EQ(base.join("../c")->text(), "https://example.com/c");
    EXPECT_EQ(base.join("//other.example.org/d")->text(), "https://other.example.org/d");
    EXPECT_EQ(base.join("http://example.com/e")->scheme(), "http");
    EXPECT_TRUE(base.join("/f#")->has_fragment());
    EXPECT_FALSE(base.join("/f")->has_fragment());
    EXPECT_EQ(base.display(), "https://example.com/a/b");
    EXPECT_FALSE(Url::parse("not a url").has_value());
    EXPECT_FALSE(Url::parse("example.com/x").has_value());
}

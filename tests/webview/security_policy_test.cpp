/*
 * Checks how a page is delivered together with the content-security policy that fits it.
 * deliver_page merges a base policy, the script hashes recorded in the asset table and one nonce
 * per placeholder, and returns the rewritten html beside the resulting directives, which
 * policy_header turns into one string. Sources are mostly compared as whole text, so their order
 * is part of the contract. Tests that need exact numbers pass their own number source; the
 * freshness test leaves the default in place.
 */
#include "webview/security_policy.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pellix::testing {
// Has the signature that tools/embed_assets.cpp writes for a table, so the linked definition must
// use this namespace and name.
const webview::AssetTable& fixture_page();
}

namespace {

using namespace pellix::webview;
using pellix::testing::fixture_page;

// Digests of the fixture's bytes, worked out once with `openssl dgst -sha256 -binary | base64`.
constexpr std::string_view kLazyHash = "'sha256-ocIB9i2YCSGvgFSVSterQRfCgKBBLgJyPs7774rbNik='";
// These digests cover exact bytes: changing even a space in a fixture script means working out its
// digest again.
constexpr std::string_view kMainHash = "'sha256-PlLdOPzNdsfpZ8493wqQX6GcmIHr+AA+DKTQRiB17UQ='";
constexpr std::string_view kFirstInlineHash = "'sha256-O/7UlhHjphAwSdcGarenA83YaKPodGSCpchcLliScVg='";
constexpr std::string_view kSecondInlineHash = "'sha256-z/H8Q5JCIcSl7AQS0nMLzFA/2rOHJzV9uW9j/y59DRM='";

// Splits a directive's value at spaces and drops empty pieces, so doubled spaces add nothing and
// an empty value gives an empty list.
std::vector<std::string> sources(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        // With no space left, find returns npos and min clamps it to the text's end. Without the
        // clamp, end + 1 would wrap to 0 and the loop would start over. For "a b" the pieces are
        // [0,1) and [2,3), then at becomes 4 and the loop stops.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) out.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

TEST(SecurityPolicy, ProductionPolicyHasTheThirteenDirectives) {
    const auto& policy = production_policy();
    const std::array<std::pair<std::string_view, std::string_view>, 13> expected{{
        {"base-uri", "'none'"},
        {"connect-src",
         "'self' ipc: http://ipc.localhost https://ipc.localhost asset: http://asset.localhost "
         "https://asset.localhost https://api.modrinth.com"},
        {"default-src", "'none'"},
        {"font-src", "'self' data:"},
        {"form-action", "'none'"},
        {"frame-src", "'none'"},
        {"img-src", "'self' asset: http://asset.localhost https://asset.localhost data: blob: https:"},
        {"object-src", "'none'"},
        {"script-src", "'self'"},
        {"script-src-attr", "'none'"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"style-src-attr", "'unsafe-inline'"},
        {"worker-src", "'none'"},
    }};
    // The loop below looks up expected names only, so an extra directive would show up just in
    // this count. A missing one gives an empty value, which matches none of the expected texts.
    ASSERT_EQ(policy.size(), expected.size());
    for (const auto& [name, value] : expected)
        EXPECT_EQ(directive_sources(policy, name), value) << name;
}

TEST(SecurityPolicy, DevelopmentPolicyAddsTheDevServerAndInlineScripts) {
    const auto& dev = development_policy();
    ASSERT_EQ(dev.size(), production_policy().size());
    EXPECT_EQ(directive_sources(dev, "script-src"), "'self' 'unsafe-inline'");
    // The dev server's sockets are appended after the production sources, which keep their order.
    EXPECT_EQ(directive_sources(dev, "connect-src"),
              std::string(directive_sources(production_policy(), "connect-src")) +
                  " ws://127.0.0.1:1420 ws://localhost:1420");
    // Apart from the two directives checked above, development must equal production, so a later
    // change to one policy alone fails here.
    for (const CspDirective& d : dev) {
        if (d.name == "script-src" || d.name == "connect-src") continue;
        EXPECT_EQ(d.sources, directive_sources(production_policy(), d.name)) << d.name;
    }
}

TEST(SecurityPolicy, GeneratorHashesEveryScriptFileAndInlineScriptFromTheEmbeddedBytes) {
    const auto& table = fixture_page();
    const auto files = table.script_file_hashes();
    // The order is that of the keys compared byte by byte: "L" sorts before "m", so Lazy comes
    // before main.
    EXPECT_EQ(std::vector<std::string_view>(files.begin(), files.end()),
              (std::vector<std::string_view>{kLazyHash, kMainHash}));
    // Hashes what load returns at run time, which ties the recorded digests to the decompressed
    // bytes and not just to the constants above.
    for (const std::string_view key : {"/assets/Lazy-a1.js", "/assets/main-b2.js"})
        EXPECT_NE(std::find(files.begin(), files.end(), sha256_source(*table.load(key))), files.end()) << key;
    // The module script with a src is not inline; the upper-case tag and an attribute named like
    // "src" in its value still are.
    const auto inline_hashes = table.inline_script_hashes("/index.html");
    // Inline hashes follow the order of the scripts in the page.
    EXPECT_EQ(std::vector<std::string_view>(inline_hashes.begin(), inline_hashes.end()),
              (std::vector<std::string_view>{kFirstInlineHash, kSecondInlineHash}));
    // A page with no inline script and a key that doesn't exist both give an empty list, so the
    // result alone can't tell them apart. Keys are case-sensitive.
    EXPECT_TRUE(table.inline_script_hashes("/plain.html").empty());
    EXPECT_TRUE(table.inline_script_hashes("/Index.html").empty());
}

TEST(SecurityPolicy, EachPlaceholderGetsItsOwnNonceListedInStyleSrc) {
    // This is 2^64 - 6, so a nonce passed through a signed or narrower type would print
    // differently. The page draws two numbers, well before the counter wraps.
    std::uint64_t next = 18446744073709551610ull;
    const auto page = deliver_page("/index.html", *fixture_page().load("/index.html"), fixture_page(),
                                   production_policy(), [&] { return next++; });
    EXPECT_EQ(page.html.find(kStyleNoncePlaceholder), std::string::npos);
    EXPECT_NE(page.html.find(R"(<style nonce="18446744073709551610">body{margin:0})"), std::string::npos);
    EXPECT_NE(page.html.find(R"(<style nonce="18446744073709551611">p{color:red})"), std::string::npos);
    // Nonces go after the policy's own sources, in the order they were drawn.
    EXPECT_EQ(directive_sources(page.policy, "style-src"),
              "'self' 'unsafe-inline' 'nonce-18446744073709551610' 'nonce-18446744073709551611'");
    // File hashes come first, then this page's inline hashes. No nonce appears, since none of the
    // page's placeholders belongs to a script.
    EXPECT_EQ(directive_sources(page.policy, "script-src"),
              "'self' " + std::string(kLazyHash) + " " + std::string(kMainHash) + " " +
                  std::string(kFirstInlineHash) + " " + std::string(kSecondInlineHash));
}

TEST(SecurityPolicy, EveryDeliveryDrawsFreshRandomNonces) {
    // The same text is delivered four times, so differences between the results come from the
    // nonces.
    const std::string html = *fixture_page().load("/index.html");
    std::set<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        const auto page = deliver_page("/index.html", html, fixture_page());
        const auto list = sources(directive_sources(page.policy, "style-src"));
        // Two production sources plus two nonces. It must be an ASSERT because list[2] and list[3]
        // are read next.
        ASSERT_EQ(list.size(), 4u);
        for (const std::string& source : {list[2], list[3]}) {
            ASSERT_TRUE(source.starts_with("'nonce-") && source.ends_with("'")) << source;
            // Cuts off the seven characters of 'nonce- with its opening quote, and the closing
            // quote. A source ending in 42 has 10 characters, so substr(7, 2) gives 42.
            const std::string number = source.substr(7, source.size() - 8);
            EXPECT_FALSE(number.empty());
            EXPECT_TRUE(
                std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }));
            // A nonce works only if the policy and the page carry the same number.
            EXPECT_NE(page.html.find("nonce=\"" + number + "\""), std::string::npos);
            // The set outlives each delivery, so all eight numbers must differ, within a page and
            // between deliveries.
            EXPECT_TRUE(seen.insert(number).second) << "nonce reused: " << number;
        }
    }
}

TEST(SecurityPolicy, ScriptNoncesGoToScriptSrcAndSelfComesFirstWhenMissing) {
    const ContentSecurityPolicy bare{{"default-src", "'none'"}, {"script-src", "'strict-dynamic'"}};
    const auto page = deliver_page("/plain.html", *fixture_page().load("/plain.html"), fixture_page(), bare,
                                   [] { return std::uint64_t{7}; });
    EXPECT_NE(page.html.find(R"(<script nonce="7" src=)"), std::string::npos);
    // 'self' is put in front because the policy lacks it. The policy's own source follows, then
    // the nonce, then the file hashes; this page has no inline hashes to add.
    EXPECT_EQ(directive_sources(page.policy, "script-src"),
              "'self' 'strict-dynamic' 'nonce-7' " + std::string(kLazyHash) + " " + std::string(kMainHash));
    // No style placeholder: style-src is not created or touched.
    EXPECT_EQ(directive_sources(page.policy, "style-src"), "");
    EXPECT_EQ(policy_header(page.policy),
              "default-src 'none'; script-src 'self' 'strict-dynamic' 'nonce-7' " + std::string(kLazyHash) +
                  " " + std::string(kMainHash));
}

TEST(SecurityPolicy, HeaderJoinsEveryDirective) {
    const std::string header = policy_header(production_policy());
    EXPECT_TRUE(header.starts_with("base-uri 'none'; connect-src 'self' ipc: "));
    EXPECT_TRUE(header.ends_with("; style-src-attr 'unsafe-inline'; worker-src 'none'"));
    // Thirteen directives need twelve separators, so nothing trails the last one.
    EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 12);
}

}  // namespace

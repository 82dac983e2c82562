#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "webview/asset_table.h"

// The content-security policy of the interface's pages. Every HTML document the shell serves gets
// fresh nonces for its placeholders and the build's script hashes, and travels with the resulting
// policy as its "Content-Security-Policy" header; the page itself carries no policy element.
namespace pellix::webview {

struct CspDirective {
    std::string name;
    std::string sources;

    bool operator==(const CspDirective&) const = default;
};

// Directive name to its one source string. The order of the directives carries no meaning.
using ContentSecurityPolicy = std::vector<CspDirective>;

// What the embedded interface may load, run and connect to: its own files, the shell's command
// bridge, local files of the asset protocol, images from any secure web address and the Modrinth
// API; nothing else.
const ContentSecurityPolicy& production_policy();
// The same for an interface served by the development server on port 1420: WebSockets to that
// server and inline scripts are allowed besides.
const ContentSecurityPolicy& development_policy();

// The placeholders a page may carry in its nonce attributes.
inline constexpr std::string_view kStyleNoncePlaceholder = "__PELLIX_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__PELLIX_SCRIPT_NONCE__";

// 64 bits from the cryptographic random source; the process stops if that source fails.
std::uint64_t random_nonce();
using NonceSource = std::function<std::uint64_t()>;

// "'sha256-<base64 of the digest>'".
std::string sha256_source(std::string_view bytes);

struct DeliveredPage {
    std::string html;
    ContentSecurityPolicy policy;
};

// Prepares one delivery of the page with key `page_key` (as "/index.html"):
//   1. every style-nonce placeholder becomes a fresh nonce (an unsigned decimal number) and
//      "'nonce-<n>'" joins `style-src` for each, with "'self'" put first if the directive lacks it;
//   2. the same for script-nonce placeholders and `script-src`;
//   3. `script-src` receives the table's script-file hashes and the page's inline-script hashes.
DeliveredPage deliver_page(std::string_view page_key, std::string html, const AssetTable& table,
                           const ContentSecurityPolicy& base = production_policy(),
                           const NonceSource& nonce = random_nonce);

// The header value: "<name> <sources>" joined by "; ".
std::string policy_header(const ContentSecurityPolicy& policy);

// The sources of one directive; empty when the policy lacks it.
std::string_view directive_sources(const ContentSecurityPolicy& policy, std::string_view name);

}  // namespace pellix::webview

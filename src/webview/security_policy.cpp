/*
 * Turns a fixed base policy into the policy of one delivered page. deliver_page works on a copy,
 * so the shared static policies stay unchanged; it writes nonces into the HTML and the same values
 * into the policy, then appends the asset table's hashes. The HTML and policy it returns belong
 * together, because the nonces of one delivery do not match another. policy_header then flattens
 * the directives into header text.
 */
#include "webview/security_policy.h"

#include <algorithm>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/error.h"

namespace pellix::webview {

namespace {

// The command bridge and the asset protocol, each under its scheme and its plain and secure web
// origins; then the Modrinth API.
constexpr std::string_view kConnect =
    "'self' ipc: http://ipc.localhost https://ipc.localhost asset: http://asset.localhost "
    "https://asset.localhost https://api.modrinth.com";
constexpr std::string_view kImages =
    "'self' asset: http://asset.localhost https://asset.localhost data: blob: https:";

// With default-src at 'none', a fetch directive left out here falls back to refusal. base-uri and
// form-action have no such fallback, so they must be listed to restrict anything.
ContentSecurityPolicy make_policy(bool development) {
    std::string connect(kConnect);
    if (development) connect += " ws://127.0.0.1:1420 ws://localhost:1420";
    return {
        {"base-uri", "'none'"},
        {"connect-src", connect},
        {"default-src", "'none'"},
        {"font-src", "'self' data:"},
        {"form-action", "'none'"},
        {"frame-src", "'none'"},
        {"img-src", std::string(kImages)},
        {"object-src", "'none'"},
        {"script-src", development ? "'self' 'unsafe-inline'" : "'self'"},
        {"script-src-attr", "'none'"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"style-src-attr", "'unsafe-inline'"},
        {"worker-src", "'none'"},
    };
}

// Finds the directive or appends an empty one. The reference points into the vector, so a later
// append can leave it dangling.
CspDirective& directive(ContentSecurityPolicy& policy, std::string_view name) {
    for (CspDirective& d : policy)
        if (d.name == name) return d;
    policy.push_back({std::string(name), ""});
    return policy.back();
}

void add_source(CspDirective& d, std::string_view source) {
    if (!d.sources.empty()) d.sources += ' ';
    d.sources += source;
}

bool has_source(std::string_view sources, std::string_view source) {
    std::size_t at = 0;
    while (at < sources.size()) {
        // Without another space find gives npos, which min turns into the end of the text. Whole
        // sources are compared: in "'self' data:" the first one ends at 6.
        const std::size_t end = std::min(sources.find(' ', at), sources.size());
        if (sources.substr(at, end - at) == source) return true;
        at = end + 1;
    }
    return false;
}

// Replaces every placeholder with a nonce of its own and lists each nonce in the directive.
// A page without the placeholder leaves the policy as it is.
void fill_nonces(std::string& html, std::string_view placeholder, ContentSecurityPolicy& policy,
                 std::string_view name, const NonceSource& nonce) {
    std::size_t at = html.find(placeholder);
    // Leaving before directive() is called keeps a page without placeholders from gaining an empty
    // directive.
    if (at == std::string::npos) return;
    CspDirective& d = directive(policy, name);
    if (!has_source(d.sources, "'self'")) d.sources = d.sources.empty() ? "'self'" : "'self' " + d.sources;
    for (; at != std::string::npos; at = html.find(placeholder, at)) {
        const std::string value = std::to_string(nonce());
        html.replace(at, placeholder.size(), value);
        // The search resumes behind the inserted number, so replaced text is not scanned again.
        at += value.size();
        add_source(d, "'nonce-" + value + "'");
    }
}

}  // namespace

const ContentSecurityPolicy& production_policy() {
    static const ContentSecurityPolicy policy = make_policy(false);
    return policy;
}

const ContentSecurityPolicy& development_policy() {
    static const ContentSecurityPolicy policy = make_policy(true);
    return policy;
}

std::uint64_t random_nonce() {
    std::uint64_t value = 0;
    // Checked because a failed call could leave the value at 0, a nonce anyone can predict.
    PELLIX_CHECK(RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) == 1);
    return value;
}

std::string sha256_source(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    PELLIX_CHECK(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) == 1);
    unsigned char encoded[2 * EVP_MAX_MD_SIZE];
    // The returned length leaves out the terminating NUL that is also written. A SHA-256 digest of
    // 32 bytes gives 44 characters, well within the buffer.
    const int written = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return "'sha256-" +
           std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written)) + "'";
}

DeliveredPage deliver_page(std::string_view page_key, std::string html, const AssetTable& table,
                           const ContentSecurityPolicy& base, const NonceSource& nonce) {
    DeliveredPage page{std::move(html), base};
    fill_nonces(page.html, kStyleNoncePlaceholder, page.policy, "style-src", nonce);
    fill_nonces(page.html, kScriptNoncePlaceholder, page.policy, "script-src", nonce);
    // Looked up only after both fill_nonces calls, since either may append a directive and move
    // the others.
    CspDirective& scripts = directive(page.policy, "script-src");
    for (const std::string_view hash : table.script_file_hashes())
        add_source(scripts, hash);
    for (const std::string_view hash : table.inline_script_hashes(page_key))
        add_source(scripts, hash);
    return page;
}

std::string policy_header(const ContentSecurityPolicy& policy) {
    std::string out;
    for (const CspDirective& d : policy) {
        if (!out.empty()) out += "; ";
        out += d.name;
        // A directive without sources is written as its bare name, with no trailing space.
        if (!d.sources.empty()) out += ' ' + d.sources;
    }
    return out;
}

// The view points into the policy and is valid only while that policy lives unchanged.
std::string_view directive_sources(const ContentSecurityPolicy& policy, std::string_view name) {
    for (const CspDirective& d : policy)
        if (d.name == name) return d.sources;
    return {};
}

}  // namespace pellix::webview

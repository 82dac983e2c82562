#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellix::net {

// An absolute URL as libcurl reads it. Every check and every request uses this one reading, so the
// host that is judged is the host that is connected to.
class Url {
  public:
    // None when the text is no absolute URL (or its host cannot be put into ASCII form).
    static std::optional<Url> parse(std::string_view text);

    // Resolves `reference` against this URL the way a Location header is read: an absolute URL
    // stands for itself, anything else is taken relative to this one.
    std::optional<Url> join(std::string_view reference) const;

    // The URL as the parser writes it back; this is what a request sends.
    const std::string& text() const { return text_; }
    // Lower case.
    const std::string& scheme() const { return scheme_; }
    // As written in the URL (case and trailing dots kept), IPv6 literals in square brackets;
    // empty when the URL has no host.
    const std::string& host() const { return host_; }
    // The explicit port, else the scheme's default; none when neither is known.
    std::optional<std::uint16_t> port() const { return port_; }
    // A user name or password is present, even an empty one ("https://@host/").
    bool has_credentials() const { return has_credentials_; }
    // A "#" is present, even with an empty fragment.
    bool has_fragment() const { return has_fragment_; }
    // Scheme, host, port and path without query or fragment, for messages.
    const std::string& display() const { return display_; }
    // The path as written (percent-encoding kept), "/" when the URL has none.
    const std::string& path() const { return path_; }
    // The query without its "?", none when there is no "?" at all (an empty query counts as one).
    const std::optional<std::string>& query() const { return query_; }

    bool operator==(const Url& other) const { return text_ == other.text_; }

  private:
    // Reads the URL held by a libcurl URL handle.
    static std::optional<Url> from_handle(void* handle, bool fragment_marked);

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::optional<std::uint16_t> port_;
    bool has_credentials_ = false;
    bool has_fragment_ = false;
    std::string display_;
    std::string path_;
    std::optional<std::string> query_;
};

// A host as Url::host() gives it, compared as a name: without trailing dots and in lower case; an
// IPv6 literal keeps its brackets.
std::string normalise_host(std::string_view host);

}  // namespace pellix::net

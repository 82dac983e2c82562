#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "net/http_client.h"

namespace pellix::net {

// The most a JSON response body may hold: 16 MiB.
inline constexpr std::uint64_t kJsonBodyLimit = 16ull * 1024 * 1024;
inline constexpr std::string_view kBodyLimitMessage = "Response exceeds the supported metadata size";

// Collects a body in memory up to a limit. A declared length over the limit is refused before any
// byte is read; otherwise each chunk is checked against the room left before it is kept, so a body
// of exactly the limit is accepted and nothing beyond it is ever held. Code "metadata_limit".
class LimitedBody {
  public:
    explicit LimitedBody(std::uint64_t limit) : limit_(limit) {}

    core::Result<void> expect(std::optional<std::uint64_t> declared_length) const;
    core::Result<void> append(std::string_view chunk);
    const std::string& bytes() const { return bytes_; }
    std::string take() { return std::move(bytes_); }

  private:
    std::uint64_t limit_;
    std::string bytes_;
};

struct Response {
    ResponseHead head;
    // The body, when it was read.
    std::optional<std::string> body;
};

// Whether to read the body of a final response; the default reads every body.
using BodyWanted = std::function<bool(const ResponseHead&)>;

// Sends `request` on `client` and reads the body of the final response, when `wanted` says so,
// through LimitedBody with `limit`.
core::Result<Response> read_body_limited(const HttpClient& client, const HttpRequest& request,
                                         std::uint64_t limit, const BodyWanted& wanted = {});

// Reads bytes as one JSON value; a failure goes through json_error_to_backend (code "metadata").
// Containers nested deeper than the strict parser allows are refused ("recursion limit exceeded").
core::Result<nlohmann::json> parse_json_body(std::string_view bytes);

struct JsonResponse {
    ResponseHead head;
    nlohmann::json value;
};

// read_body_limited with kJsonBodyLimit, then parse_json_body, whatever the status.
core::Result<JsonResponse> read_json_response(const HttpClient& client, const HttpRequest& request);

}  // namespace pellix::net

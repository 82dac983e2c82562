#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/runtime.h"
#include "net/http_client.h"
#include "platform/secret_text.h"

namespace pellix::accounts {

// One answer of a sign-in service: its status and its body read as JSON (null when the body was
// empty or no JSON). Bodies may hold tokens; wipe_json clears them once read.
struct ServiceResponse {
    int status = 0;
    nlohmann::json body;

    bool ok() const { return status >= 200 && status < 300; }
};

// Overwrites every string inside `value` with zeros, so tokens do not linger after parsing.
void wipe_json(nlohmann::json& value);

// A member of an object that is a non-empty string; none otherwise.
std::optional<std::string> string_member(const nlohmann::json& object, std::string_view key);

// POSTs `body` (which may hold secrets; it is wiped after sending) with the given content type.
core::Result<ServiceResponse> post_service(const net::HttpClient& client, std::string_view url,
                                           std::string_view content_type, platform::SecretText body,
                                           const std::optional<core::CancelFlag>& cancel,
                                           std::vector<net::HttpHeader> headers = {});

// POSTs a JSON object.
core::Result<ServiceResponse> post_json(const net::HttpClient& client, std::string_view url,
                                        nlohmann::json body, const std::optional<core::CancelFlag>& cancel);

// GETs a JSON document, with an optional bearer token.
core::Result<ServiceResponse> get_json(const net::HttpClient& client, std::string_view url,
                                       const platform::SecretText* bearer,
                                       const std::optional<core::CancelFlag>& cancel);

// application/x-www-form-urlencoded text of the fields, in order.
platform::SecretText form_encode(const std::vector<std::pair<std::string_view, std::string_view>>& fields);

// Percent-encodes everything but the unreserved characters.
std::string percent_encode(std::string_view text);

// Reads the query of a request target into name/value pairs (decoded; "+" is a space).
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);

}  // namespace pellix::accounts

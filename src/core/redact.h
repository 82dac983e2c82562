#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellix::core {

// Replaces credentials (header values, bearer tokens, named keys, secret query parameters, JWTs)
// with "<redacted>" markers. Text without matches comes back unchanged.
std::string redact_secrets(std::string_view text);

// redact_secrets, then every spelling of the user's home folder becomes "<home>".
std::string sanitize_error_message(std::string_view text);

// One line of child output: known secret values longer than 8 bytes first, then the patterns;
// the result is cut to 8192 characters.
std::string redact_child_line(std::string_view line, const std::vector<std::string>& secrets);

}  // namespace pellix::core

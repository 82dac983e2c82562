#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellix::accounts {

// `bytes` random bytes from the cryptographic source, in unpadded base64url. 32 bytes give the
// 43-character code verifiers and states of the Microsoft sign-in.
std::string random_url_token(std::size_t bytes = 32);

// The S256 code challenge of a PKCE code verifier: unpadded base64url of its SHA-256 digest.
std::string pkce_challenge(std::string_view verifier);

// Compares two texts in time that depends only on their lengths, for secrets such as the `state`
// of an authorization answer.
bool constant_time_equal(std::string_view a, std::string_view b);

// Unpadded base64url of raw bytes.
std::string base64url(std::string_view bytes);

}  // namespace pellix::accounts

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/backend.h"
#include "core/error.h"
#include "core/records.h"
#include "platform/secret_text.h"

namespace pellix::accounts {

// A stored Ely.by session. The tokens are wiped when it is dropped.
struct ElybySession {
    platform::SecretText access_token;
    platform::SecretText client_token;
    struct Profile {
        std::string id;
        std::string name;
    } selected_profile;
};

// Reads the stored secret text {accessToken, clientToken, selectedProfile {id, name}}; a text that
// is no such JSON object is a "metadata" error.
core::Result<ElybySession> decode_elyby_session(const platform::SecretText& text);

// The secret text of a session, in the form decode_elyby_session reads.
platform::SecretText encode_elyby_session(const ElybySession& session);

// Adds or updates the Ely.by account of a fresh session (put_signed_in_account with provider
// "elyby" and the session as the secret). The caller holds the account lock.
core::Result<core::Account> add_elyby_account(core::Backend& backend, const ElybySession& session,
                                              std::optional<std::string> avatar);

// Command: signs in at the Ely.by authentication server. A blank login or password is "auth_invalid"
// "Enter your login and password"; a code that is not six digits is "auth_two_factor" "Enter a
// six-digit code"; with a code the password is sent as password, ":" and code. The server's answers
// map to "auth_two_factor" (a second factor is needed), "auth_invalid" (wrong credentials),
// "http_429", "auth_service" (other failures) and "auth_profile" "Missing authentication response".
// Answers serialize_account of the new or updated account.
core::Result<std::string> authenticate_elyby(core::Backend& backend, std::string_view username,
                                             std::string_view password,
                                             const std::optional<std::string>& otp);

// Before a launch: validates the stored session and refreshes it when it is no longer valid
// ("auth_profile" "Refreshed profile does not match account" / "Missing refresh response";
// "auth_expired" when the server refuses the refresh or the account was removed meanwhile), stores
// the new session, refreshes the skin and saves the account as "authenticated". On failure the
// account becomes "expired" (auth_expired, auth_profile, secure_storage) or "unavailable" (other
// codes) and is saved.
core::Result<void> refresh_elyby_session(core::Backend& backend, const core::Account& account);

// Invalidates the session at the server; a failure is returned, never thrown away silently.
core::Result<void> invalidate_elyby_session(core::Backend& backend, const ElybySession& session);

}  // namespace pellix::accounts

#pragma once

#include <string>
#include <string_view>

#include "core/backend.h"
#include "core/error.h"
#include "core/records.h"
#include "platform/secret_text.h"

namespace pellix::accounts {

// "<provider>-<account id>": the name of an account's entry in the credential store.
std::string credential_ref_for(std::string_view provider, std::string_view account_id);

// The account's credential reference when it belongs to `provider` and to this account:
// "credential_scope" "Account credential does not belong to this provider" (another provider's
// account or reference) or "Account credential reference does not belong to this account", and
// "relogin" "Sign in with this account again" when the account has none.
core::Result<std::string> check_credential_scope(const core::Account& account, std::string_view provider);

// The secret filed under `credential_ref`: "secure_storage" "Cannot read account credential" when the
// store fails or holds no such entry.
core::Result<platform::SecretText> read_account_secret(core::Backend& backend,
                                                       std::string_view credential_ref);

// Files a secret: "secure_storage" "Cannot store account credential".
core::Result<void> write_account_secret(core::Backend& backend, std::string_view credential_ref,
                                        const platform::SecretText& secret);

// Removes a secret (an absent one is fine): "secure_storage" "Cannot remove account credential".
core::Result<void> delete_account_secret(core::Backend& backend, std::string_view credential_ref);

}  // namespace pellix::accounts

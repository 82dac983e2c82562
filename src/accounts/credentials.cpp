/*
 * Names the credential store entries of accounts, checks that a reference fits its account, and
 * wraps reading, writing and deleting. Whatever goes wrong in the store comes out as the
 * secure-storage code with a fixed message.
 */
#include "accounts/credentials.h"

namespace pellix::accounts {

namespace {

core::BackendError secure_storage(std::string_view message) {
    return core::BackendError(core::codes::kSecureStorage, message);
}

}  // namespace

std::string credential_ref_for(std::string_view provider, std::string_view account_id) {
    std::string ref(provider);
    ref += '-';
    ref += account_id;
    return ref;
}

// Checks the provider, then that a reference exists, then the reference itself. For Ely.by account
// "7", "elyby-7" passes, "microsoft-7" fails the prefix test and "elyby-8" fails the full
// comparison.
core::Result<std::string> check_credential_scope(const core::Account& account, std::string_view provider) {
    if (account.provider != provider)
        return std::unexpected(core::BackendError(core::codes::kCredentialScope,
                                                  "Account credential does not belong to this provider"));
    if (!account.credential_ref)
        return std::unexpected(core::BackendError(core::codes::kRelogin, "Sign in with this account again"));
    const std::string& ref = *account.credential_ref;
    // An empty id gives just the prefix, such as "elyby-", which tells another provider's
    // reference from another account's.
    if (!ref.starts_with(credential_ref_for(provider, "")))
        return std::unexpected(core::BackendError(core::codes::kCredentialScope,
                                                  "Account credential does not belong to this provider"));
    if (ref != credential_ref_for(provider, account.id))
        return std::unexpected(core::BackendError(
            core::codes::kCredentialScope, "Account credential reference does not belong to this account"));
    return ref;
}

core::Result<platform::SecretText> read_account_secret(core::Backend& backend,
                                                       std::string_view credential_ref) {
    auto secret = backend.credential_store.read(credential_ref);
    // The outer result says whether the store worked, the inner one whether the entry exists; both
    // failures become one error. A caller that must tell them apart, as remove_account does, reads
    // the store directly.
    if (!secret || !*secret) return std::unexpected(secure_storage("Cannot read account credential"));
    return std::move(**secret);
}

core::Result<void> write_account_secret(core::Backend& backend, std::string_view credential_ref,
                                        const platform::SecretText& secret) {
    if (!backend.credential_store.write(credential_ref, secret.view()))
        return std::unexpected(secure_storage("Cannot store account credential"));
    return {};
}

core::Result<void> delete_account_secret(core::Backend& backend, std::string_view credential_ref) {
    if (!backend.credential_store.remove(credential_ref))
        return std::unexpected(secure_storage("Cannot remove account credential"));
    return {};
}

}  // namespace pellix::accounts

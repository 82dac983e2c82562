/*
 * Carries out the account commands. Switching and renaming edit the shared backend state under its
 * lock and then save the store; creating, signing in, removing and restoring are passed to the
 * accounts module, whose answers are turned into JSON text. authenticate_provider touches no state
 * and only picks an error message.
 */
#include "commands/account_commands.h"

#include <algorithm>
#include <string>

#include "accounts/accounts.h"
#include "accounts/elyby.h"
#include "accounts/microsoft.h"
#include "core/store.h"

namespace pellix::commands {

core::Result<void> switch_account(core::Backend& backend, const IdArgs& args) {
    {
        // The lookup and the change share one lock, so the account cannot disappear between them.
        // The inner block releases the lock before save_store runs. If saving fails, the caller
        // gets the error but the new choice stays in memory.
        auto state = backend.state.lock();
        if (std::ranges::find(state->accounts, args.id, &core::Account::id) == state->accounts.end())
            return std::unexpected(core::BackendError(core::codes::kAccount, "Account not found"));
        state->settings.active_account = args.id;
    }
    return core::save_store(backend);
}

core::Result<void> rename_local_account(core::Backend& backend, const RenameLocalAccountArgs& args) {
    if (!accounts::is_valid_local_name(args.username))
        return std::unexpected(core::BackendError(core::codes::kAccountName, accounts::kAccountNameMessage));
    {
        auto state = backend.state.lock();
        // Id and provider must both match, so the id of an online account gives the same error as
        // an unknown id.
        const auto account = std::ranges::find_if(state->accounts, [&](const core::Account& known) {
            return known.id == args.id && known.provider == "local";
        });
        if (account == state->accounts.end())
            return std::unexpected(core::BackendError(core::codes::kAccount, "Local account not found"));
        // Only the name changes; the id stays, so an active_account setting that refers to this
        // profile remains valid.
        account->username = args.username;
    }
    return core::save_store(backend);
}

core::Result<void> authenticate_provider(const AccountProviderArgs& args) {
    // The comparison is exact: "Microsoft" with a capital letter ends as an unknown provider. The
    // three outcomes share one code and differ only in the message.
    const std::string_view provider = args.provider;
    if (provider == "microsoft")
        return std::unexpected(
            core::BackendError(core::codes::kAuthNotConfigured, "Use the Microsoft browser login dialog"));
    if (provider == "elyby")
        return std::unexpected(
            core::BackendError(core::codes::kAuthNotConfigured, "Use the Ely.by login dialog"));
    return std::unexpected(core::BackendError(core::codes::kAuthNotConfigured, "Unknown account provider"));
}

core::Result<JsonText> create_local_account(core::Backend& backend, const LocalAccountArgs& args) {
    return as_json_text(accounts::create_local_account(backend, args.username));
}

core::Result<JsonText> authenticate_elyby(core::Backend& backend, const ElybyLoginArgs& args) {
    return as_json_text(accounts::authenticate_elyby(backend, args.username, args.password, args.otp));
}

// Takes the shared pointer rather than a reference, so the accounts module can hold its own share
// of the backend beyond this call.
core::Result<JsonText> begin_microsoft_login(const std::shared_ptr<core::Backend>& backend) {
    return as_json_text(accounts::begin_microsoft_login(backend));
}

core::Result<JsonText> remove_account(core::Backend& backend, const IdArgs& args) {
    return as_json_text(accounts::remove_account(backend, args.id));
}

core::Result<JsonText> restore_accounts(core::Backend& backend) {
    return as_json_text(accounts::restore_accounts(backend));
}

}  // namespace pellix::commands

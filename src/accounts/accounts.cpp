/*
 * Maintains the account list in the backend's state: it adds local profiles, files signed-in
 * accounts, removes accounts and refreshes their sessions at the services. The state lock is held
 * only for short blocks and dropped before credential, network or save work, so later steps use
 * copies of the records. Sign-ins and removals rely on the account lock to keep the list steady
 * between those blocks.
 */
#include "accounts/accounts.h"

#include <algorithm>

#include "accounts/account_use.h"
#include "accounts/credentials.h"
#include "accounts/elyby.h"
#include "accounts/microsoft.h"
#include "core/activity.h"
#include "core/store.h"
#include "core/uuid.h"
#include "net/image_cache.h"

namespace pellix::accounts {

namespace {

std::string uuid_hex(std::string uuid) {
    std::erase(uuid, '-');
    return uuid;
}

core::BackendError account_not_found() {
    return core::BackendError(core::codes::kAccount, "Account not found");
}

}  // namespace

std::string serialize_account(const core::Account& account) {
    return core::account_to_json(account).dump();
}

core::Account clone_account(const core::Account& account) {
    return account;
}

// Compares explicit ranges so the locale has no say. "Steve_01" passes with 8 characters, "Al" is
// too short, and a name with an accented letter fails because its bytes lie outside the ranges.
bool is_valid_local_name(std::string_view username) {
    if (username.size() < 3 || username.size() > 16) return false;
    return std::ranges::all_of(username, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

core::Result<std::string> create_local_account(core::Backend& backend, std::string_view username) {
    if (!is_valid_local_name(username))
        return std::unexpected(core::BackendError(core::codes::kAccountName, kAccountNameMessage));
    core::Account account;
    account.id = core::new_uuid_v4();
    account.provider = "local";
    // The 36 characters of a hyphenated UUID lose 4 hyphens, which leaves 32 digits.
    account.uuid = uuid_hex(core::new_uuid_v4());
    account.username = std::string(username);
    account.status = "local";
    {
        auto state = backend.state.lock();
        state->accounts.push_back(account);
        state->settings.active_account = account.id;
    }
    // Runs after the state lock is dropped. When it fails, the error is returned but the account
    // stays in the list in memory.
    PELLIX_TRY(
        core::push_activity(backend, "account_added", "Added account " + account.username, std::nullopt));
    return serialize_account(account);
}

std::optional<std::string> skin_avatar(const core::Backend& backend, std::optional<std::string> address,
                                       const std::optional<core::CancelFlag>& cancel) {
    // The cache works on a copy, so a failure can still return the address as it was passed in.
    std::optional<std::string> avatar = address;
    if (!net::cache_remote_image(backend, avatar, cancel)) return address;
    return avatar;
}

// The change runs with the state lock held, so it must be short and must not lock the state
// itself.
bool update_account(core::Backend& backend, std::string_view id,
                    const std::function<void(core::Account&)>& change) {
    auto state = backend.state.lock();
    for (core::Account& account : state->accounts) {
        if (account.id != id) continue;
        change(account);
        return true;
    }
    return false;
}

// Works in two holds of the state lock with the secret written between them. The id has to be
// settled first because the credential reference is built from it: provider "elyby" and id "42"
// give "elyby-42". The caller's account lock keeps another sign-in from choosing a different id
// for the same profile in the gap.
core::Result<core::Account> put_signed_in_account(core::Backend& backend, core::Account account,
                                                  const platform::SecretText& secret) {
    {
        auto state = backend.state.lock();
        const auto same = std::ranges::find_if(state->accounts, [&](const core::Account& a) {
            return a.provider == account.provider && a.uuid == account.uuid;
        });
        account.id = same != state->accounts.end() ? same->id : core::new_uuid_v4();
    }
    account.status = "authenticated";
    account.credential_ref = credential_ref_for(account.provider, account.id);
    // Writing the secret before the record means a failed write leaves the list and the active
    // account untouched.
    PELLIX_TRY(write_account_secret(backend, *account.credential_ref, secret));
    {
        auto state = backend.state.lock();
        // Drops the earlier record of this profile, so signing in again replaces it instead of
        // adding a duplicate.
        std::erase_if(state->accounts, [&](const core::Account& a) {
            return a.id == account.id || (a.provider == account.provider && a.uuid == account.uuid);
        });
        state->accounts.push_back(account);
        state->settings.active_account = account.id;
    }
    // A failed save returns the error, while the new record stays in memory.
    PELLIX_TRY(core::save_store(backend));
    return account;
}

namespace {

// Taken alone: the running games are never locked together with the state.
bool used_by_running_game(core::Backend& backend, std::string_view account_id) {
    auto games = backend.running_games.lock();
    return std::ranges::any_of(*games,
                               [&](const auto& entry) { return entry.second.account_id == account_id; });
}

}  // namespace

// Claims the account, ends its session, deletes its secret and only then drops its record. The
// account lock is held throughout, so nothing called from here may take it again; this is why
// invalidate_elyby_session does not.
core::Result<std::string> remove_account(core::Backend& backend, std::string_view id) {
    std::lock_guard account_lock(account_state(backend).account_lock);
    if (used_by_running_game(backend, id))
        return std::unexpected(core::BackendError(core::codes::kAccountInUseByGame,
                                                  "This account is used by running Minecraft"));

    // Lives until the function returns, so a launch that asks for the account during the network
    // call or the secret's deletion is refused.
    std::optional<AccountUseGuard> guard;
    core::Account account;
    {
        auto uses = account_state(backend).account_use.lock();
        auto state = backend.state.lock();
        const auto found =
            std::ranges::find_if(state->accounts, [&](const core::Account& a) { return a.id == id; });
        // A use in progress is reported before an absence; the guard is released (after both
        // locks) on every early return.
        guard.emplace(PELLIX_TRY(take_removal_use(backend, *uses, id)));
        if (found == state->accounts.end()) return std::unexpected(account_not_found());
        // A copy is needed because the list may change once the state lock is dropped at the end
        // of this block.
        account = clone_account(*found);
    }

    if (account.provider == "elyby" && account.credential_ref) {
        const std::string ref = PELLIX_TRY(check_credential_scope(account, "elyby"));
        auto stored = backend.credential_store.read(ref);
        // Only a failing store stops the removal here. A store that works but holds no entry
        // passes this test and skips the server call, as there is no session to invalidate.
        if (!stored)
            return std::unexpected(
                core::BackendError(core::codes::kSecureStorage, "Cannot read account credential"));
        if (*stored) {
            auto session = decode_elyby_session(**stored);
            if (!session)
                return std::unexpected(
                    core::BackendError(core::codes::kSecureStorage, "Cannot decode secure session"));
            // The local removal goes on when the server cannot be reached: the session then simply
            // runs out on its own.
            (void)invalidate_elyby_session(backend, *session);
        }
    }
    // Deleting the secret before the record keeps the account listed when the deletion fails, so
    // the removal can be repeated. A local account has no reference and skips this.
    if (account.credential_ref) PELLIX_TRY(delete_account_secret(backend, *account.credential_ref));

    {
        // The record, the overrides naming it and the active choice change in one hold of the
        // lock, so no reader of the state sees a reference to an account already gone.
        auto state = backend.state.lock();
        std::erase_if(state->accounts, [&](const core::Account& a) { return a.id == id; });
        // Each id is recorded once, even if it was listed before.
        if (std::ranges::find(state->removed_accounts, id) == state->removed_accounts.end())
            state->removed_accounts.emplace_back(id);
        for (core::Instance& instance : state->instance_catalog)
            if (instance.overrides.account == id) instance.overrides.account.reset();
        // With accounts A, B and C and B active, removing B makes A active; removing C leaves B
        // active. Removing the last account leaves no active one.
        if (state->settings.active_account == id) {
            if (state->accounts.empty()) {
                state->settings.active_account.reset();
            } else {
                state->settings.active_account = state->accounts.front().id;
            }
        }
    }
    PELLIX_TRY(
        core::push_activity(backend, "account_removed", "Removed account " + account.username, std::nullopt));
    return std::string("null");
}

// Walks a snapshot, because each refresh needs the locks itself and may wait on the network. An
// account removed in the meantime is no problem for the status updates: update_account finds
// nothing and changes nothing.
core::Result<std::string> restore_accounts(core::Backend& backend) {
    const std::vector<core::Account> accounts = backend.state.lock()->accounts;
    for (const core::Account& account : accounts) {
        if (account.provider != "microsoft") continue;
        auto refreshed = refresh_microsoft_session(backend, account);
        if (refreshed) continue;
        // For Microsoft, only a network error or a timeout counts as passing; every other code
        // asks for a new sign-in.
        const std::string& code = refreshed.error().code;
        const std::string status =
            code == core::codes::kNetwork || code == core::codes::kTimeout ? "unavailable" : "expired";
        update_account(backend, account.id, [&](core::Account& a) { a.status = status; });
    }
    for (const core::Account& account : accounts) {
        if (account.provider != "elyby") continue;
        auto refreshed = refresh_elyby_session(backend, account);
        if (refreshed) continue;
        // For Ely.by the default is the other way round: only the two codes named here mean
        // "expired", so an HTTP 429 answer, for example, leaves the account "unavailable".
        const std::string& code = refreshed.error().code;
        const std::string status = code == core::codes::kSecureStorage || code == core::codes::kAuthExpired
                                       ? "expired"
                                       : "unavailable";
        update_account(backend, account.id, [&](core::Account& a) { a.status = status; });
    }
    PELLIX_TRY(core::save_store(backend));
    return std::string("null");
}

}  // namespace pellix::accounts

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/backend.h"
#include "core/error.h"
#include "core/records.h"
#include "platform/secret_text.h"

namespace pellix::accounts {

inline constexpr std::string_view kAccountNameMessage = "Use 3–16 letters, numbers or underscores";

// The account as compact JSON: id, provider, uuid, username, avatar, status, last_used,
// credential_ref, absent members as null. The reply of the account-creating commands.
std::string serialize_account(const core::Account& account);

core::Account clone_account(const core::Account& account);

// 3 to 16 ASCII letters, digits or underscores.
bool is_valid_local_name(std::string_view username);

// Command: adds a local profile (random id, a second random UUID as 32 hexadecimal digits for
// `uuid`), makes it the active account, records "account_added" and saves. Answers
// serialize_account of the new account. A bad name is "account_name".
core::Result<std::string> create_local_account(core::Backend& backend, std::string_view username);

// Files `secret` for a signed-in account and puts the account into the store: the account of the
// same provider and profile uuid, when there is one, is replaced and its id kept (else a new id);
// the record goes to the end of the list with status "authenticated" and credential_ref
// "<provider>-<id>", becomes the active account, and settings.json is saved. Returns the record.
// The caller holds the backend's account lock.
core::Result<core::Account> put_signed_in_account(core::Backend& backend, core::Account account,
                                                  const platform::SecretText& secret);

// What an account's avatar holds for the skin texture at `address`: the path of its copy in the
// image cache (fetched through public_client on first use), or the address itself when the copy
// cannot be made now, so the picture still shows and the next sign-in or refresh tries again.
// None stays none.
std::optional<std::string> skin_avatar(const core::Backend& backend, std::optional<std::string> address,
                                       const std::optional<core::CancelFlag>& cancel = std::nullopt);

// Changes a stored account by id under the state lock (nothing when it is gone); false when gone.
bool update_account(core::Backend& backend, std::string_view id,
                    const std::function<void(core::Account&)>& change);

// Command: removes an account. Refused while a running game uses it ("account_in_use_by_game"
// "This account is used by running Minecraft"), while a launch holds it, while it is already being
// removed, and when there is none ("account" "Account not found"). An Ely.by session is invalidated
// at the server (a failing server does not stop the removal), the stored secret is deleted, the id
// is recorded among the removed accounts, catalogued launch overrides naming it are cleared, the
// active account moves to the first remaining one, "account_removed" is recorded and the store is
// saved. Answers "null".
core::Result<std::string> remove_account(core::Backend& backend, std::string_view id);

// Command: refreshes every Microsoft account, then every Ely.by account, and records the outcome in
// each account's status ("unavailable" for a passing failure, "expired" when the user must sign in
// again), then saves. One account's failure does not stop the others. Answers "null".
core::Result<std::string> restore_accounts(core::Backend& backend);

}  // namespace pellix::accounts

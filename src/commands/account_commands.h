#pragma once

#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "core/backend.h"
#include "core/error.h"

// The account commands. The small ones over the stored account list live here and each saves
// settings.json; sign-in, removal and restoring are the account module's.
namespace pellix::commands {

// Makes the account with exactly this id the active one ("account" "Account not found"), whatever
// its status, and saves.
core::Result<void> switch_account(core::Backend& backend, const IdArgs& args);

struct RenameLocalAccountArgs {
    std::string id;
    std::string username;
};
template <>
struct ArgFields<RenameLocalAccountArgs> {
    static constexpr auto fields = std::tuple{
        arg("id", &RenameLocalAccountArgs::id),
        arg("username", &RenameLocalAccountArgs::username),
    };
};

// Gives a local profile a new name of 3 to 16 ASCII letters, digits or underscores ("account_name"
// "Use 3–16 letters, numbers or underscores", checked first); only provider "local" is renamed
// ("account" "Local account not found"). Saves.
core::Result<void> rename_local_account(core::Backend& backend, const RenameLocalAccountArgs& args);

struct AccountProviderArgs {
    std::string provider;
};
template <>
struct ArgFields<AccountProviderArgs> {
    static constexpr auto fields = std::tuple{arg("provider", &AccountProviderArgs::provider)};
};

// Always fails with "auth_not_configured", pointing at the sign-in flow of the provider.
core::Result<void> authenticate_provider(const AccountProviderArgs& args);

struct LocalAccountArgs {
    std::string username;
};
template <>
struct ArgFields<LocalAccountArgs> {
    static constexpr auto fields = std::tuple{arg("username", &LocalAccountArgs::username)};
};

// Adds a local profile and answers its account record (the account module's).
core::Result<JsonText> create_local_account(core::Backend& backend, const LocalAccountArgs& args);

struct ElybyLoginArgs {
    std::string username;
    std::string password;
    std::optional<std::string> otp;
};
template <>
struct ArgFields<ElybyLoginArgs> {
    static constexpr auto fields = std::tuple{
        arg("username", &ElybyLoginArgs::username),
        arg("password", &ElybyLoginArgs::password, Echo::secret),
        arg("otp", &ElybyLoginArgs::otp),
    };
};

// Signs in at Ely.by (the account module's) and answers the account record.
core::Result<JsonText> authenticate_elyby(core::Backend& backend, const ElybyLoginArgs& args);

// Starts the Microsoft sign-in in the browser (the account module's) and answers {id, url}.
core::Result<JsonText> begin_microsoft_login(const std::shared_ptr<core::Backend>& backend);

// Forgets the account and its stored secrets (the account module's); answers the account list.
core::Result<JsonText> remove_account(core::Backend& backend, const IdArgs& args);

// Renews the stored sessions of every account at start-up (the account module's).
core::Result<JsonText> restore_accounts(core::Backend& backend);

}  // namespace pellix::commands

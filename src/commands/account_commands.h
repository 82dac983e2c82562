#pragma once

#include <string_view>

#include "commands/command_handler.h"
#include "core/backend.h"
#include "core/error.h"

// The account commands. The small ones over the stored account list live here and each saves
// settings.json; sign-in, removal and restoring are the account module's.
namespace pellix::commands {

// Makes the account with exactly this id the active one ("account" "Account not found"), whatever
// its status, and saves.
core::Result<void> switch_account(core::Backend& backend, std::string_view id);

// Gives a local profile a new name of 3 to 16 ASCII letters, digits or underscores ("account_name"
// "Use 3–16 letters, numbers or underscores", checked first); only provider "local" is renamed
// ("account" "Local account not found"). Saves.
core::Result<void> rename_local_account(core::Backend& backend, std::string_view id,
                                        std::string_view username);

// Always fails with "auth_not_configured", pointing at the sign-in flow of the provider.
core::Result<void> authenticate_provider(std::string_view provider);

namespace handlers {
void switch_account(const CommandArgs& args, CommandContext& context, Reply& reply);
void rename_local_account(const CommandArgs& args, CommandContext& context, Reply& reply);
void authenticate_provider(const CommandArgs& args, CommandContext& context, Reply& reply);
void create_local_account(const CommandArgs& args, CommandContext& context, Reply& reply);
void authenticate_elyby(const CommandArgs& args, CommandContext& context, Reply& reply);
void begin_microsoft_login(const CommandArgs& args, CommandContext& context, Reply& reply);
void remove_account(const CommandArgs& args, CommandContext& context, Reply& reply);
void restore_accounts(const CommandArgs& args, CommandContext& context, Reply& reply);
}  // namespace handlers

}  // namespace pellix::commands

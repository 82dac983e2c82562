#pragma once

#include <string_view>

#include "core/backend.h"
#include "core/error.h"

// The small account commands over the stored account list; each saves settings.json.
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
core::BackendError authenticate_provider(std::string_view provider);

}  // namespace pellix::commands

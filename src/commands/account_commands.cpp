#include "commands/account_commands.h"

#include <algorithm>
#include <string>

#include "accounts/accounts.h"
#include "core/store.h"

namespace pellix::commands {

core::Result<void> switch_account(core::Backend& backend, std::string_view id) {
    {
        auto state = backend.state.lock();
        if (std::ranges::find(state->accounts, id, &core::Account::id) == state->accounts.end())
            return std::unexpected(core::BackendError("account", "Account not found"));
        state->settings.active_account = std::string(id);
    }
    return core::save_store(backend);
}

core::Result<void> rename_local_account(core::Backend& backend, std::string_view id,
                                        std::string_view username) {
    if (!accounts::is_valid_local_name(username))
        return std::unexpected(core::BackendError("account_name", accounts::kAccountNameMessage));
    {
        auto state = backend.state.lock();
        const auto account = std::ranges::find_if(state->accounts, [&](const core::Account& known) {
            return known.id == id && known.provider == "local";
        });
        if (account == state->accounts.end())
            return std::unexpected(core::BackendError("account", "Local account not found"));
        account->username = std::string(username);
    }
    return core::save_store(backend);
}

core::BackendError authenticate_provider(std::string_view provider) {
    if (provider == "microsoft")
        return core::BackendError("auth_not_configured", "Use the Microsoft browser login dialog");
    if (provider == "elyby") return core::BackendError("auth_not_configured", "Use the Ely.by login dialog");
    return core::BackendError("auth_not_configured", "Unknown account provider");
}

}  // namespace pellix::commands

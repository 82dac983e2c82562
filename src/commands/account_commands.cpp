#include "commands/account_commands.h"

#include <algorithm>
#include <string>

#include "accounts/accounts.h"
#include "accounts/elyby.h"
#include "accounts/microsoft.h"
#include "core/store.h"

namespace pellix::commands {

core::Result<void> switch_account(core::Backend& backend, std::string_view id) {
    {
        auto state = backend.state.lock();
        if (std::ranges::find(state->accounts, id, &core::Account::id) == state->accounts.end())
            return std::unexpected(core::BackendError(core::codes::kAccount, "Account not found"));
        state->settings.active_account = std::string(id);
    }
    return core::save_store(backend);
}

core::Result<void> rename_local_account(core::Backend& backend, std::string_view id,
                                        std::string_view username) {
    if (!accounts::is_valid_local_name(username))
        return std::unexpected(core::BackendError(core::codes::kAccountName, accounts::kAccountNameMessage));
    {
        auto state = backend.state.lock();
        const auto account = std::ranges::find_if(state->accounts, [&](const core::Account& known) {
            return known.id == id && known.provider == "local";
        });
        if (account == state->accounts.end())
            return std::unexpected(core::BackendError(core::codes::kAccount, "Local account not found"));
        account->username = std::string(username);
    }
    return core::save_store(backend);
}

core::Result<void> authenticate_provider(std::string_view provider) {
    if (provider == "microsoft")
        return std::unexpected(
            core::BackendError(core::codes::kAuthNotConfigured, "Use the Microsoft browser login dialog"));
    if (provider == "elyby")
        return std::unexpected(
            core::BackendError(core::codes::kAuthNotConfigured, "Use the Ely.by login dialog"));
    return std::unexpected(core::BackendError(core::codes::kAuthNotConfigured, "Unknown account provider"));
}

namespace handlers {

void switch_account(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, commands::switch_account(*context.services.backend, args.text("id")));
}

void rename_local_account(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, commands::rename_local_account(*context.services.backend, args.text("id"),
                                                  args.text("username")));
}

void authenticate_provider(const CommandArgs& args, CommandContext&, Reply& reply) {
    respond(reply, commands::authenticate_provider(args.text("provider")));
}

void create_local_account(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply,
            as_json_text(accounts::create_local_account(*context.services.backend, args.text("username"))));
}

void authenticate_elyby(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply,
            as_json_text(accounts::authenticate_elyby(*context.services.backend, args.text("username"),
                                                      args.text("password"), args.optional_text("otp"))));
}

void begin_microsoft_login(const CommandArgs&, CommandContext& context, Reply& reply) {
    respond(reply, as_json_text(accounts::begin_microsoft_login(context.services.backend)));
}

void remove_account(const CommandArgs& args, CommandContext& context, Reply& reply) {
    respond(reply, as_json_text(accounts::remove_account(*context.services.backend, args.text("id"))));
}

void restore_accounts(const CommandArgs&, CommandContext& context, Reply& reply) {
    respond(reply, as_json_text(accounts::restore_accounts(*context.services.backend)));
}

}  // namespace handlers

}  // namespace pellix::commands

/*
 * Keeps launches and removals of the same account from overlapping. Taking a use changes the
 * account's entry in the shared map and hands back a guard, and releasing the guard undoes that
 * change under the same lock. Callers that already hold the map's lock use the take functions
 * directly.
 */
#include "accounts/account_use.h"

#include <utility>

namespace pellix::accounts {

AccountState& account_state(core::Backend& backend) {
    return *backend.extension<AccountState>();
}

AccountUseGuard::AccountUseGuard(AccountUseGuard&& other) noexcept
    : backend_(std::exchange(other.backend_, nullptr)),
      account_id_(std::move(other.account_id_)),
      kind_(other.kind_) {}

void AccountUseGuard::release() noexcept {
    if (!backend_) return;
    // Clearing backend_ first makes a second release, such as the destructor after an explicit
    // call, return at once.
    auto uses = account_state(*std::exchange(backend_, nullptr)).account_use.lock();
    const auto found = uses->find(account_id_);
    if (found == uses->end()) return;
    AccountUse& use = found->second;
    if (kind_ == Kind::removal) {
        use.removing = false;
    } else if (use.launches > 0) {
        --use.launches;
    }
    // With two launches the first release leaves a count of 1 and the entry stays; the second
    // reaches 0 and erases it.
    if (use.launches == 0 && !use.removing) uses->erase(found);
}

core::Result<AccountUseGuard> take_launch_use(core::Backend& backend, std::map<std::string, AccountUse>& uses,
                                              std::string_view account_id) {
    // A refusal leaves no stray entry behind, since a new entry starts with removing false and so
    // is never refused.
    AccountUse& use = uses[std::string(account_id)];
    if (use.removing)
        return std::unexpected(
            core::BackendError(core::codes::kAccountRemoving, "The selected account is being removed"));
    ++use.launches;
    return AccountUseGuard(backend, std::string(account_id), AccountUseGuard::Kind::launch);
}

core::Result<AccountUseGuard> acquire_launch_use(core::Backend& backend, std::string_view account_id) {
    auto uses = account_state(backend).account_use.lock();
    return take_launch_use(backend, *uses, account_id);
}

core::Result<AccountUseGuard> take_removal_use(core::Backend& backend,
                                               std::map<std::string, AccountUse>& uses,
                                               std::string_view account_id) {
    // Looks up with find so that a refused removal adds nothing to the map.
    const auto found = uses.find(std::string(account_id));
    if (found != uses.end() && found->second.launches > 0)
        return std::unexpected(core::BackendError(core::codes::kAccountInUseByLaunch,
                                                  "This account is used by a launch in progress"));
    if (found != uses.end() && found->second.removing)
        return std::unexpected(
            core::BackendError(core::codes::kAccountRemoving, "This account is already being removed"));
    // Here the account has no launches and no removal, so setting the flag claims it alone.
    uses[std::string(account_id)].removing = true;
    return AccountUseGuard(backend, std::string(account_id), AccountUseGuard::Kind::removal);
}

}  // namespace pellix::accounts

#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "core/backend.h"
#include "core/error.h"
#include "core/locked.h"

namespace pellix::accounts {

// How an account is used right now: by running launches, or by a removal under way.
struct AccountUse {
    std::uint64_t launches = 0;
    bool removing = false;

    bool operator==(const AccountUse&) const = default;
};

// What the accounts module keeps for one backend.
struct AccountState {
    // Account id -> its use. When both are needed it is taken before the backend's state lock.
    core::Locked<std::map<std::string, AccountUse>> account_use;
    // Serializes session refreshes, sign-ins and account removals; may be held across network waits.
    std::mutex account_lock;
};

// The backend's account state, made on first use.
AccountState& account_state(core::Backend& backend);

// One use of an account, by a launch or by a removal, held in the backend's account-use map. When
// released (dropped), under the account-use lock: a removal clears the removing flag, a launch
// gives back its count; an entry left with no launches and not removing is erased. Never release a
// guard while holding the account-use lock.
class AccountUseGuard {
  public:
    enum class Kind { launch, removal };

    AccountUseGuard(AccountUseGuard&& other) noexcept;
    AccountUseGuard& operator=(AccountUseGuard&&) = delete;
    AccountUseGuard(const AccountUseGuard&) = delete;
    ~AccountUseGuard() { release(); }

    void release() noexcept;
    const std::string& account_id() const { return account_id_; }
    Kind kind() const { return kind_; }

  private:
    friend core::Result<AccountUseGuard> take_launch_use(core::Backend&, std::map<std::string, AccountUse>&,
                                                         std::string_view);
    friend core::Result<AccountUseGuard> take_removal_use(core::Backend&, std::map<std::string, AccountUse>&,
                                                          std::string_view);
    AccountUseGuard(core::Backend& backend, std::string account_id, Kind kind)
        : backend_(&backend), account_id_(std::move(account_id)), kind_(kind) {}

    core::Backend* backend_;
    std::string account_id_;
    Kind kind_;
};

// For a launch, with the account-use map already locked by the caller (`uses` is that map): the
// entry is created when missing; one marked removing is refused with "account_removing" "The
// selected account is being removed"; otherwise its launch count goes up by one.
core::Result<AccountUseGuard> take_launch_use(core::Backend& backend, std::map<std::string, AccountUse>& uses,
                                              std::string_view account_id);

// take_launch_use taking the account-use lock itself.
core::Result<AccountUseGuard> acquire_launch_use(core::Backend& backend, std::string_view account_id);

// For a removal, with the map locked by the caller: refuses an account with launches
// ("account_in_use_by_launch" "This account is used by a launch in progress") or already being
// removed ("account_removing" "This account is already being removed"); otherwise marks it removing.
core::Result<AccountUseGuard> take_removal_use(core::Backend& backend,
                                               std::map<std::string, AccountUse>& uses,
                                               std::string_view account_id);

}  // namespace pellix::accounts

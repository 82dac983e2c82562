#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/runtime.h"

namespace pellix::core {

class Backend;

// Fixed keys claimed besides instance ids.
inline constexpr std::string_view kCreateInstanceKey = "create-instance";  // one creation or import at a time
inline constexpr std::string_view kModpackInstallKey = "modpack-install";  // one modpack install at a time
inline constexpr std::string_view kMicrosoftSignInKey = "auth-microsoft";  // one browser sign-in at a time

// Claims `key` (an instance id or a fixed operation name; compared as exact text) and returns the new
// cancel flag stored under it. Refused, without waiting and without changing anything, with
// "storage_in_use" / "Storage maintenance is in progress" while storage maintenance runs (even for a
// free key), and with "instance_in_use" / "This instance is already preparing or running" when the
// key is held or a game of that instance runs. Takes busy_instances, then running_games inside it.
Result<CancelFlag> try_mark_instance_busy(Backend& backend, std::string_view key);

// The proof that an operation holds a busy key. Dropping it releases the key, so the key is free
// again on every way out of the operation. Move-only; a moved-from guard holds nothing.
class InstanceBusyGuard {
  public:
    InstanceBusyGuard(std::string key, std::shared_ptr<Backend> backend, CancelFlag cancel_flag);
    ~InstanceBusyGuard();
    InstanceBusyGuard(InstanceBusyGuard&& other) noexcept;
    InstanceBusyGuard& operator=(InstanceBusyGuard&& other) noexcept;
    InstanceBusyGuard(const InstanceBusyGuard&) = delete;
    InstanceBusyGuard& operator=(const InstanceBusyGuard&) = delete;

    const std::string& key() const { return key_; }
    // The flag stored in the busy map; hand it to start_task so that the mark, the task and the
    // context share one flag.
    const CancelFlag& cancel_flag() const { return cancel_flag_; }
    bool holds() const { return backend_ != nullptr; }

  private:
    friend void release_instance_busy(InstanceBusyGuard& guard);
    std::string key_;
    std::shared_ptr<Backend> backend_;
    CancelFlag cancel_flag_;
};

// try_mark_instance_busy on a copy of the key, wrapped in a guard. A refusal keeps nothing.
Result<InstanceBusyGuard> mark_instance_busy(std::shared_ptr<Backend> backend, std::string_view key);

// Frees the guard's key now; the guard's destructor does the same. Running it again does nothing.
void release_instance_busy(InstanceBusyGuard& guard);

// For the close guard, cancel_operation and storage maintenance. Each takes one lock alone.
// True while any busy mark is held.
bool has_busy_marks(Backend& backend);
// The cancel flag of the operation that holds `key`, when one does.
std::optional<CancelFlag> busy_cancel_flag(Backend& backend, std::string_view key);
// True while a game started by the launcher runs, for this instance or for any.
bool is_game_running(Backend& backend, std::string_view instance_id);
bool has_running_games(Backend& backend);

}  // namespace pellix::core

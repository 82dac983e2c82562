/*
 * Lets one operation at a time hold a key, through a map of busy marks guarded by a single lock.
 * Claiming checks maintenance, existing marks and running games before it adds the mark, and the
 * guard erases that mark when it is released, replaced or destroyed. The queries at the end give
 * momentary answers, which may change once their lock is let go.
 */
#include "core/busy.h"

#include <utility>

#include "core/backend.h"

namespace pellix::core {

Result<CancelFlag> try_mark_instance_busy(Backend& backend, std::string_view key) {
    // Held until the function returns, so two callers cannot both find the key free and claim it.
    auto busy = backend.busy_instances.lock();
    // Maintenance is checked first and under the busy lock, so it refuses even a free key and no mark
    // can slip in between its own check and the setting of the flag.
    if (backend.storage_maintenance.load())
        return std::unexpected(
            BackendError(core::codes::kStorageInUse, "Storage maintenance is in progress"));
    const BackendError in_use(core::codes::kInstanceInUse, "This instance is already preparing or running");
    const std::string name(key);
    if (busy->contains(name)) return std::unexpected(in_use);
    {
        // Nested inside the busy lock, in the documented order; the reverse order elsewhere could
        // deadlock.
        auto games = backend.running_games.lock();
        if (games->contains(name)) return std::unexpected(in_use);
    }
    CancelFlag flag;
    busy->emplace(name, flag);
    return flag;
}

InstanceBusyGuard::InstanceBusyGuard(std::string key, std::shared_ptr<Backend> backend,
                                     CancelFlag cancel_flag)
    : key_(std::move(key)), backend_(std::move(backend)), cancel_flag_(std::move(cancel_flag)) {}

InstanceBusyGuard::~InstanceBusyGuard() {
    release_instance_busy(*this);
}

// Emptying the source's backend makes its destructor do nothing; otherwise it would free a key
// this guard still holds.
InstanceBusyGuard::InstanceBusyGuard(InstanceBusyGuard&& other) noexcept
    : key_(std::move(other.key_)),
      backend_(std::exchange(other.backend_, nullptr)),
      cancel_flag_(other.cancel_flag_) {}

InstanceBusyGuard& InstanceBusyGuard::operator=(InstanceBusyGuard&& other) noexcept {
    if (this == &other) return *this;
    // Must come before the members are overwritten, because the release needs the old key and
    // backend.
    release_instance_busy(*this);
    key_ = std::move(other.key_);
    backend_ = std::exchange(other.backend_, nullptr);
    cancel_flag_ = other.cancel_flag_;
    return *this;
}

Result<InstanceBusyGuard> mark_instance_busy(std::shared_ptr<Backend> backend, std::string_view key) {
    std::string name(key);
    // A refusal returns here, before any guard exists, so no destructor can erase the mark of the
    // current holder.
    CancelFlag flag = PELLIX_TRY(try_mark_instance_busy(*backend, name));
    return InstanceBusyGuard(std::move(name), std::move(backend), std::move(flag));
}

void release_instance_busy(InstanceBusyGuard& guard) {
    if (!guard.backend_) return;
    // The temporary lock guard ends with this statement, before the reset below drops what may be
    // the last reference to the Backend that owns the lock.
    guard.backend_->busy_instances.lock()->erase(guard.key_);
    guard.backend_.reset();
}

bool has_busy_marks(Backend& backend) {
    return !backend.busy_instances.lock()->empty();
}

std::optional<CancelFlag> busy_cancel_flag(Backend& backend, std::string_view key) {
    auto busy = backend.busy_instances.lock();
    const auto found = busy->find(std::string(key));
    if (found == busy->end()) return std::nullopt;
    return found->second;
}

bool is_game_running(Backend& backend, std::string_view instance_id) {
    return backend.running_games.lock()->contains(std::string(instance_id));
}

bool has_running_games(Backend& backend) {
    return !backend.running_games.lock()->empty();
}

}  // namespace pellix::core

/*
 * Appends entries to the activity feed and hands out exclusive claims on busy keys. A claim is an
 * entry in the backend's busy map paired with a mark that erases it on destruction, with the
 * cancel flag tying the two together.
 */
#include "accounts/core_seams.h"

#include "core/store.h"
#include "core/uuid.h"

namespace pellix::accounts {

core::Result<void> push_activity(core::Backend& backend, std::string_view kind, std::string_view message,
                                 std::optional<std::string> instance) {
    const std::int64_t now = backend.wall_clock.unix_seconds();
    {
        auto state = backend.state.lock();
        core::Activity entry;
        entry.id = core::new_uuid_v4();
        // The timestamp is unsigned, so a clock before 1970 is recorded as 0; a value of -5 would
        // otherwise wrap to a huge number.
        entry.timestamp = now < 0 ? 0 : static_cast<std::uint64_t>(now);
        entry.instance = std::move(instance);
        entry.kind = std::string(kind);
        entry.message = std::string(message);
        state->activity.push_back(std::move(entry));
        core::prune_activity(state->activity, now);
    }
    return core::save_store(backend);
}

BusyMark::BusyMark(BusyMark&& other) noexcept
    : backend_(std::exchange(other.backend_, nullptr)), key_(std::move(other.key_)), cancel_(other.cancel_) {}

BusyMark::~BusyMark() {
    if (!backend_) return;
    auto busy = backend_->busy_instances.lock();
    const auto found = busy->find(key_);
    // Erases only the entry that carries this mark's own flag, so a later claim on the same key by
    // someone else survives.
    if (found != busy->end() && found->second.same_as(cancel_)) busy->erase(found);
}

core::Result<BusyMark> mark_busy(core::Backend& backend, std::string key) {
    auto busy = backend.busy_instances.lock();
    // Both tests and the insertion share one hold of the busy lock, so two callers cannot claim
    // the same key.
    if (backend.storage_maintenance.load())
        return std::unexpected(core::BackendError("storage_in_use", "Storage maintenance is in progress"));
    if (busy->contains(key))
        return std::unexpected(
            core::BackendError("instance_in_use", "This instance is already preparing or running"));
    core::CancelFlag cancel;
    busy->emplace(key, cancel);
    return BusyMark(backend, std::move(key), std::move(cancel));
}

}  // namespace pellix::accounts

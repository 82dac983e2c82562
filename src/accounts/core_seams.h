#pragma once

// Stand-ins for two services of the backend core that the account services need and that the core
// does not provide yet: the activity feed's push_activity and the busy marks. They follow the same
// rules, so swapping in the core's own versions changes no behaviour.

#include <optional>
#include <string>
#include <string_view>

#include "core/backend.h"
#include "core/error.h"
#include "core/runtime.h"

namespace pellix::accounts {

// Appends a feed entry (new id, the current time), drops "ready" entries, entries older than 30 days
// and the oldest beyond 300, releases the state lock and saves settings.json. The entry stays in
// memory when the save fails; the save's error is returned.
core::Result<void> push_activity(core::Backend& backend, std::string_view kind, std::string_view message,
                                 std::optional<std::string> instance = std::nullopt);

// Proof that an operation holds a busy key; gives the key back when dropped.
class BusyMark {
  public:
    BusyMark(BusyMark&& other) noexcept;
    BusyMark& operator=(BusyMark&&) = delete;
    BusyMark(const BusyMark&) = delete;
    ~BusyMark();

    const core::CancelFlag& cancel() const { return cancel_; }

  private:
    friend core::Result<BusyMark> mark_busy(core::Backend& backend, std::string key);
    BusyMark(core::Backend& backend, std::string key, core::CancelFlag cancel)
        : backend_(&backend), key_(std::move(key)), cancel_(std::move(cancel)) {}

    core::Backend* backend_;
    std::string key_;
    core::CancelFlag cancel_;
};

// Claims `key` in the backend's busy set with a fresh cancel flag: "storage_in_use" during storage
// maintenance, "instance_in_use" while the key is held.
core::Result<BusyMark> mark_busy(core::Backend& backend, std::string key);

}  // namespace pellix::accounts

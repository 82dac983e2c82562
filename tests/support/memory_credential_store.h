/*
 * Keeps secrets in a map from target to text, in place of the platform's own store. Calls to read,
 * write and remove take the mutex, look at the failure switch for their kind and only then touch
 * the map, so a failed call changes nothing. The get, put and entries methods skip the switches,
 * so a test can prepare or inspect contents while failures are on.
 */
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/credential_store.h"

namespace pellix::testing {

// A credential store in memory, for tests only. fail_next() makes the next calls of a kind fail the
// way an unreachable Secret Service would.
class MemoryCredentialStore final : public platform::CredentialStore {
  public:
    enum class Op { read, write, remove };

    platform::IoResult<std::optional<platform::SecretText>> read(std::string_view target) override {
        std::lock_guard lock(mutex_);
        if (failing(Op::read)) return std::unexpected(failure());
        const auto found = entries_.find(std::string(target));
        // A missing target is a success holding an empty optional, which keeps "nothing stored"
        // apart from a failed read.
        if (found == entries_.end()) return std::optional<platform::SecretText>{};
        return std::optional<platform::SecretText>(platform::SecretText{found->second});
    }

    platform::IoResult<void> write(std::string_view target, std::string_view secret) override {
        std::lock_guard lock(mutex_);
        if (failing(Op::write)) return std::unexpected(failure());
        entries_[std::string(target)] = std::string(secret);
        return {};
    }

    platform::IoResult<void> remove(std::string_view target) override {
        std::lock_guard lock(mutex_);
        if (failing(Op::remove)) return std::unexpected(failure());
        // Erasing an absent target does nothing and still counts as success.
        entries_.erase(std::string(target));
        return {};
    }

    // The switch stays on for later calls of that kind until fail(op, false); the three kinds are
    // independent.
    void fail(Op op, bool on = true) {
        std::lock_guard lock(mutex_);
        (op == Op::read ? fail_read_ : op == Op::write ? fail_write_ : fail_remove_) = on;
    }

    std::optional<std::string> get(std::string_view target) const {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(std::string(target));
        if (found == entries_.end()) return std::nullopt;
        return found->second;
    }
    void put(std::string_view target, std::string secret) {
        std::lock_guard lock(mutex_);
        entries_[std::string(target)] = std::move(secret);
    }
    // Answers a copy made under the lock, so the caller can walk it while other threads keep
    // writing.
    std::map<std::string, std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

  private:
    // Takes no lock itself: callers already hold mutex_, which is not recursive.
    bool failing(Op op) const {
        return op == Op::read ? fail_read_ : op == Op::write ? fail_write_ : fail_remove_;
    }
    static platform::IoError failure() {
        return platform::IoError::custom(platform::IoKind::other, "The credential store is locked");
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::string> entries_;
    bool fail_read_ = false;
    bool fail_write_ = false;
    bool fail_remove_ = false;
};

}  // namespace pellix::testing

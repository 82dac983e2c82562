#pragma once

#include <atomic>
#include <cstdint>

#include "core/wall_clock.h"

namespace pellix::testing {

// A calendar clock that reads whatever the test sets.
class FixedWallClock final : public core::WallClock {
  public:
    explicit FixedWallClock(std::int64_t seconds = 1'700'000'000) : seconds_(seconds) {}
    std::int64_t unix_seconds() const override { return seconds_.load(); }
    void set(std::int64_t seconds) { seconds_.store(seconds); }

  private:
    std::atomic<std::int64_t> seconds_;
};

}  // namespace pellix::testing

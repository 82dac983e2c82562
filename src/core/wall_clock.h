#pragma once

#include <chrono>
#include <cstdint>

namespace pellix::core {

// The calendar time source of the backend: Unix time in whole seconds, for records and feeds that
// store dates. Tests hand in a fixed clock; production uses the system clock.
class WallClock {
  public:
    virtual ~WallClock() = default;
    // Whole seconds since 1970-01-01 00:00:00 UTC; negative while the clock reads earlier than that.
    virtual std::int64_t unix_seconds() const = 0;
};

class SystemWallClock final : public WallClock {
  public:
    std::int64_t unix_seconds() const override {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::floor<std::chrono::seconds>(since).count();
    }
};

// The process-wide system clock.
inline const WallClock& system_wall_clock() {
    static const SystemWallClock clock;
    return clock;
}

// The clock's reading as a stored time: 0 while the clock reads earlier than 1970.
inline std::uint64_t unix_time_or_zero(const WallClock& clock) {
    const std::int64_t seconds = clock.unix_seconds();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace pellix::core

// The clock a run's seconds are read from: milliseconds on a monotonic clock,
// from any fixed origin. The program reads the system's steady clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

using RunClock = std::function<std::int64_t()>;

inline std::int64_t steadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

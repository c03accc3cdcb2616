// What is left of a deadline, in the whole milliseconds that poll() and the
// COM port time-outs take.
#pragma once

#include <chrono>

namespace kestrane {

using Clock = std::chrono::steady_clock;

// The longest wait one call is given; a longer one is cut to this.
inline constexpr int kWaitCapMilliseconds = 24 * 3600 * 1000;

// Milliseconds left until deadline, rounded up, 0 when it has passed, at most
// kWaitCapMilliseconds.
inline int millisecondsUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms < kWaitCapMilliseconds ? static_cast<int>(ms) : kWaitCapMilliseconds;
}

} // namespace kestrane

// Everything one run of the status-byte test owns: its nine counters, the
// status watch and its own parameter and answer blocks. A run creates it when
// it starts and drops it when it ends; only what the fields show outlives it.
#pragma once

#include "session/SharedExchange.h"

#include <cstdint>

struct StatusTestRun {
    std::int32_t testCount = 0;
    std::int32_t positiveCount = 0;
    std::int32_t negativeCount = 0;
    std::int32_t transmitTimeoutCount = 0;
    std::int32_t receiveTimeoutCount = 0;
    std::int32_t badAnswerCount = 0;
    std::int32_t nakCount = 0;
    std::int32_t otherErrorCount = 0;
    std::int32_t statusChangeCount = 0;

    // True from the run's start until its first positive result has shown its
    // status.
    bool firstStatus = false;
    // The status byte of the latest positive result.
    std::uint8_t previousStatus = 0;

    // Zeroed before every request; the request carries no parameter bytes.
    Block statusParamBuffer{};
    // Written by the library only; the run never clears it.
    Block statusAnswerBuffer{};
};

// A run left going for days passes the 32-bit range; the count then wraps
// around instead of overflowing.
inline void countOne(std::int32_t &counter) {
    counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
}

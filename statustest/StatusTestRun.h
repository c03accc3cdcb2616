// Everything one run of the status-byte test owns: its nine counters, the
// status watch and its own parameter and answer blocks. A run creates it when
// it starts and drops it when it ends; only what the fields show outlives it.
#pragma once

#include "ui/Parag.h"

#include <cstdint>

struct StatusTestRun {
    std::int32_t TestCount = 0;
    std::int32_t PositiveCount = 0;
    std::int32_t NegativeCount = 0;
    std::int32_t TransmitTimeoutCount = 0;
    std::int32_t ReceiveTimeoutCount = 0;
    std::int32_t BadAnswerCount = 0;
    std::int32_t NakCount = 0;
    std::int32_t OtherErrorCount = 0;
    std::int32_t StatusChangeCount = 0;

    // True until the first positive result of the run has shown its status.
    bool FirstStatus = false;
    // The status byte of the latest positive result.
    std::uint8_t PreviousStatus = 0;

    // Zeroed before every request; the request carries no parameter bytes.
    Parag::Block StatusParamBuffer{};
    // Written by the library only; the run never clears it.
    Parag::Block StatusAnswerBuffer{};
};

// A run left going for days passes the 32-bit range; the count then wraps
// around instead of overflowing.
inline void countOne(std::int32_t &counter) {
    counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
}

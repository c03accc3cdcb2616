// The timing of a real serial line, for an emulator that paces its replies as
// slowly as such a line would deliver them.
#pragma once

#include <chrono>

namespace emulator {

using Clock = std::chrono::steady_clock;

// How long one byte (start bit, 8 data bits, stop bit) takes at baud; zero
// when baud is 0 or less, meaning no pacing.
std::chrono::nanoseconds byteTimeAt(int baud);

// Sleeps end late; a wait that ends this close to its aim is finished awake.
inline constexpr auto kAwakeStretch = std::chrono::microseconds(200);

} // namespace emulator

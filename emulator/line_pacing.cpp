/*
 * Converts a line speed into nanoseconds per byte.
 */
#include "emulator/line_pacing.h"

#include "wire/frame.h"

namespace emulator {

std::chrono::nanoseconds byteTimeAt(int baud) {
    if (baud <= 0) {
        return std::chrono::nanoseconds(0);
    }
    // Division rounds down: 10 bits at 9600 baud give 1041666 ns.
    return std::chrono::nanoseconds(wire::kLineBitsPerByte * 1'000'000'000LL / baud);
}

} // namespace emulator

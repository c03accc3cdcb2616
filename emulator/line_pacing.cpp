#include "emulator/line_pacing.h"

namespace emulator {

std::chrono::nanoseconds byteTimeAt(int baud) {
    constexpr long long kBitsPerByte = 10; // 8N1: start, 8 data, stop
    if (baud <= 0) {
        return std::chrono::nanoseconds(0);
    }
    return std::chrono::nanoseconds(kBitsPerByte * 1'000'000'000LL / baud);
}

} // namespace emulator

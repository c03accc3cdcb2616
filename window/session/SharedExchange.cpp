#include "session/SharedExchange.h"

std::uint8_t amountByte(std::int32_t value, int n) {
    if (n < 1 || n > 4) {
        return 0;
    }
    // Shift the unsigned form, so that negative values need no special case.
    const auto bits = static_cast<std::uint32_t>(value);
    return static_cast<std::uint8_t>((bits >> (8 * (n - 1))) & 0xFFu);
}

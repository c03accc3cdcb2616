// The state every printer command shares: the parameter and answer blocks it
// hands to the library and the result of its latest sequence, with the
// writers of parameter bytes. A command writes only the bytes it sets, so
// bytes behind them keep what earlier commands left.
#pragma once

#include "kestrane.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

using Block = std::array<std::uint8_t, KESTRANE_BLOCK_SIZE>;

// Byte n (1 = least significant, 4 = most) of the value's 32-bit two's
// complement form; 0 for any other n.
std::uint8_t amountByte(std::int32_t value, int n);

struct SharedExchange {
    Block paramBuffer{};
    Block answerBuffer{};
    std::uint8_t lastResult = 0;

    // Writes bytes at a fixed offset of the parameter block; a write past the
    // block's end does not compile.
    template <std::size_t Offset, std::size_t N>
    void putParams(const std::array<std::uint8_t, N> &bytes) {
        static_assert(Offset + N <= KESTRANE_BLOCK_SIZE, "write past the parameter block");
        std::copy(bytes.begin(), bytes.end(), paramBuffer.begin() + Offset);
    }

    template <std::size_t Offset> void putParam(std::uint8_t byte) {
        putParams<Offset>(std::array<std::uint8_t, 1>{byte});
    }

    // A 32-bit number at a fixed offset, least significant byte first.
    template <std::size_t Offset> void putAmount(std::int32_t value) {
        putParams<Offset>(std::array<std::uint8_t, 4>{amountByte(value, 1), amountByte(value, 2),
                                                      amountByte(value, 3), amountByte(value, 4)});
    }
};

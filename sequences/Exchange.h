// The exchange every printer command shares: numbers into the parameter block,
// one sequence through the printer-link library with the shared blocks, and
// the first two steps of every command (clear the fields, refuse while the
// port is closed).
#pragma once

#include "protocol/printer_commands.h"
#include "ui/Parag.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

class TForm1;

namespace Parag {

// Byte n (1 = least significant, 4 = most) of the value's 32-bit two's
// complement form; 0 for any other n.
std::uint8_t AmountByte(std::int32_t value, int n);

// Writes bytes at a fixed offset of ParamBuffer; a write past the block's end
// does not compile.
template <std::size_t Offset, std::size_t N>
void putParams(const std::array<std::uint8_t, N> &bytes) {
    static_assert(Offset + N <= KESTRANE_BLOCK_SIZE, "write past the parameter block");
    std::copy(bytes.begin(), bytes.end(), ParamBuffer.begin() + Offset);
}

template <std::size_t Offset> void putParam(std::uint8_t byte) {
    putParams<Offset>(std::array<std::uint8_t, 1>{byte});
}

// A 32-bit number at a fixed offset, least significant byte first.
template <std::size_t Offset> void putAmount(std::int32_t value) {
    putParams<Offset>(std::array<std::uint8_t, 4>{AmountByte(value, 1), AmountByte(value, 2),
                                                  AmountByte(value, 3), AmountByte(value, 4)});
}

// Issues one sequence with AnswerBuffer and ParamBuffer, stores the result's
// low byte in LastResult at once and returns it.
std::uint8_t issueSequence(const printer::SequenceFormat &sequence);

// Clears the window's fields, then refuses with "Nie zainicjowany port" while
// no port is open. True when the command may go on.
bool clearFieldsAndCheckPort(TForm1 &form);

} // namespace Parag

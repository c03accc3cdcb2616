// The printer's status byte, the answer of sequence 91: what each bit says.
#pragma once

#include <cstdint>

namespace printer::status_bits {

inline constexpr std::uint8_t kCoverOpen = 0x80;   // the cover is open
inline constexpr std::uint8_t kPaperOut = 0x40;    // no paper
inline constexpr std::uint8_t kReady = 0x20;       // on line; cleared while off line
inline constexpr std::uint8_t kPaperLow = 0x10;    // the paper roll is near its end
inline constexpr std::uint8_t kLinesEnded = 0x08;  // sale lines ended (7), close (36) awaited
inline constexpr std::uint8_t kReceiptOpen = 0x04; // a receipt is begun and not closed
inline constexpr std::uint8_t kUnused = 0x02;      // always clear
// receipts printed since the last daily report (37), which clears it
inline constexpr std::uint8_t kReceiptsSinceReport = 0x01;

} // namespace printer::status_bits

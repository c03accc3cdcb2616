// The frames' check sum: CRC-16/CCITT-FALSE, polynomial 0x1021, initial value
// 0xFFFF, no reflection, no final XOR. A frame's CRC covers TAG up to its last
// parameter or data byte.
#pragma once

#include <cstdint>
#include <span>

namespace wire {

inline constexpr std::uint16_t kCrcInit = 0xFFFF;

// The CRC of bytes, continuing from crc (a running CRC of earlier bytes).
std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = kCrcInit);

} // namespace wire

// The wire framing between the printer-link library and the printer: frame
// markers, sizes and the encoders for request and reply frames. The CRC is
// crc16.h, the decoders reply_decoder.h and request_decoder.h. Shared by the
// library (kestrane/) and the printer emulator (emulator/). The byte-level
// description is docs/wire-protocol.md.
#pragma once

#include "wire/crc16.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace wire {

inline constexpr std::uint8_t kStx = 0x02; // starts a request frame
inline constexpr std::uint8_t kEtx = 0x03; // ends every frame
inline constexpr std::uint8_t kAck = 0x06; // starts a reply: request taken
inline constexpr std::uint8_t kNak = 0x15; // starts a reply: request frame refused

// Bits a byte takes on the line, 8N1: start bit, 8 data bits, stop bit.
inline constexpr int kLineBitsPerByte = 10;

// At most this many parameter bytes in a request, data bytes in a reply; as
// long as the printer-link library's blocks (KESTRANE_BLOCK_SIZE).
inline constexpr std::size_t kMaxPayload = 256;

// A frame marker is one byte: STX or KIND (ACK, NAK) first, ETX last.
inline constexpr std::size_t kMarkerSize = 1;

// The fields between a frame's first byte and LEN: TAG SEQ MODE in a request,
// TAG ERR in a reply. The CRC covers them.
inline constexpr std::size_t kRequestFieldCount = 3;
inline constexpr std::size_t kReplyFieldCount = 2;
// A 16-bit field, LEN or CRC: its low byte first.
inline constexpr std::size_t kWordSize = 2;
// LEN_L LEN_H
inline constexpr std::size_t kLengthSize = kWordSize;
// CRC_L CRC_H
inline constexpr std::size_t kCrcSize = kWordSize;

// Request: STX TAG SEQ MODE LEN_L LEN_H PARAMS[LEN] CRC_L CRC_H ETX
inline constexpr std::size_t kRequestHeaderSize = kMarkerSize + kRequestFieldCount + kLengthSize;
// Reply: KIND TAG ERR LEN_L LEN_H DATA[LEN] CRC_L CRC_H ETX
inline constexpr std::size_t kReplyHeaderSize = kMarkerSize + kReplyFieldCount + kLengthSize;
// CRC_L CRC_H ETX
inline constexpr std::size_t kTrailerSize = kCrcSize + kMarkerSize;

// Where a reply frame's bytes are, from its first.
namespace reply_offset {
inline constexpr std::size_t kKind = 0; // ACK or NAK
inline constexpr std::size_t kTag = 1;
inline constexpr std::size_t kError = 2;  // the printer error
inline constexpr std::size_t kLength = 3; // LEN_L, then LEN_H
inline constexpr std::size_t kData = kReplyHeaderSize;
} // namespace reply_offset

inline constexpr std::size_t kMaxRequestSize = kRequestHeaderSize + kMaxPayload + kTrailerSize;
inline constexpr std::size_t kMaxReplySize = kReplyHeaderSize + kMaxPayload + kTrailerSize;

// Sequence and mode travel as one byte each.
inline constexpr int kMaxSequence = 255;
inline constexpr int kMaxMode = 255;

// ERR byte of a reply: 0 when the printer carried the sequence out.
inline constexpr std::uint8_t kNoPrinterError = 0;

// Writes a request frame into out and returns its length.
// params must hold at most kMaxPayload bytes.
std::size_t encodeRequest(std::uint8_t tag, std::uint8_t sequence, std::uint8_t mode,
                          std::span<const std::uint8_t> params,
                          std::span<std::uint8_t, kMaxRequestSize> out);

// Writes a reply frame into out and returns its length.
// data must hold at most kMaxPayload bytes.
std::size_t encodeReply(std::uint8_t kind, std::uint8_t tag, std::uint8_t printerError,
                        std::span<const std::uint8_t> data,
                        std::span<std::uint8_t, kMaxReplySize> out);

// A NAK reply: ERR 0, no data, echoing the tag of the refused request.
std::size_t encodeNak(std::uint8_t tag, std::span<std::uint8_t, kMaxReplySize> out);

// The 16-bit number of a little-endian field: low is its first byte on the
// line, high its second.
inline constexpr std::uint16_t readLe16(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint16_t>(low | (high << 8));
}
inline constexpr std::uint16_t readLe16(std::span<const std::uint8_t, kWordSize> field) {
    return readLe16(field[0], field[1]);
}

// Writes value into a little-endian field, its low byte first.
inline constexpr void writeLe16(std::uint16_t value, std::span<std::uint8_t, kWordSize> field) {
    field[0] = static_cast<std::uint8_t>(value & 0xFF);
    field[1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace wire

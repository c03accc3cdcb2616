#include "protocol/wire.h"

#include <algorithm>
#include <array>

namespace wire {
namespace {

constexpr std::array<std::uint16_t, 256> makeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        table[i] = crc;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

// Appends LEN, payload, CRC and ETX behind a header whose CRC-covered part
// starts at out[crcStart]; returns the frame length.
std::size_t finishFrame(std::span<std::uint8_t> out, std::size_t headerSize, std::size_t crcStart,
                        std::span<const std::uint8_t> payload) {
    const std::size_t length = std::min(payload.size(), kMaxPayload);
    out[headerSize - 2] = static_cast<std::uint8_t>(length & 0xFF);
    out[headerSize - 1] = static_cast<std::uint8_t>(length >> 8);
    std::copy_n(payload.begin(), length, out.begin() + static_cast<std::ptrdiff_t>(headerSize));
    const std::size_t end = headerSize + length;
    const std::uint16_t crc = crc16(out.subspan(crcStart, end - crcStart));
    out[end] = static_cast<std::uint8_t>(crc & 0xFF);
    out[end + 1] = static_cast<std::uint8_t>(crc >> 8);
    out[end + 2] = kEtx;
    return end + kTrailerSize;
}

} // namespace

std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (std::uint8_t b : bytes) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ b) & 0xFF]);
    }
    return crc;
}

std::size_t encodeRequest(std::uint8_t tag, std::uint8_t sequence, std::uint8_t mode,
                          std::span<const std::uint8_t> params,
                          std::span<std::uint8_t, kMaxRequestSize> out) {
    out[0] = kStx;
    out[1] = tag;
    out[2] = sequence;
    out[3] = mode;
    return finishFrame(out, kRequestHeaderSize, 1, params);
}

std::size_t encodeReply(std::uint8_t kind, std::uint8_t tag, std::uint8_t printerError,
                        std::span<const std::uint8_t> data,
                        std::span<std::uint8_t, kMaxReplySize> out) {
    out[0] = kind;
    out[1] = tag;
    out[2] = printerError;
    return finishFrame(out, kReplyHeaderSize, 1, data);
}

std::size_t encodeNak(std::uint8_t tag, std::span<std::uint8_t, kMaxReplySize> out) {
    return encodeReply(kNak, tag, kNoPrinterError, {}, out);
}

} // namespace wire

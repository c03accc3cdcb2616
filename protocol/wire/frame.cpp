/*
 * Lays out request and reply frames in the caller's buffer. Both kinds go through encodeFrame and
 * differ only in their first byte and the fields before LEN; a NAK is a reply without data.
 */
#include "wire/frame.h"

#include <algorithm>
#include <array>

namespace wire {
namespace {

// Writes the first byte, the fields, LEN, the payload, the CRC and ETX;
// returns the frame length.
std::size_t encodeFrame(std::uint8_t first, std::span<const std::uint8_t> fields,
                        std::span<const std::uint8_t> payload, std::span<std::uint8_t> out) {
    // out has no fixed size here, so it must have room for the whole frame; the callers' spans are
    // sized for the largest payload.
    out[0] = first;
    std::copy(fields.begin(), fields.end(), out.begin() + kMarkerSize);
    const std::size_t lengthAt = kMarkerSize + fields.size();
    // A longer payload is cut to 256 bytes, and LEN then gives the cut length.
    const std::size_t length = std::min(payload.size(), kMaxPayload);
    writeLe16(static_cast<std::uint16_t>(length), out.subspan(lengthAt).first<kLengthSize>());
    const std::size_t payloadAt = lengthAt + kLengthSize;
    std::copy_n(payload.begin(), length, out.begin() + static_cast<std::ptrdiff_t>(payloadAt));
    const std::size_t crcAt = payloadAt + length;
    // The CRC starts behind the first byte.
    const std::uint16_t crc = crc16(out.subspan(kMarkerSize, crcAt - kMarkerSize));
    writeLe16(crc, out.subspan(crcAt).first<kCrcSize>());
    out[crcAt + kCrcSize] = kEtx;
    return crcAt + kTrailerSize;
}

} // namespace

std::size_t encodeRequest(std::uint8_t tag, std::uint8_t sequence, std::uint8_t mode,
                          std::span<const std::uint8_t> params,
                          std::span<std::uint8_t, kMaxRequestSize> out) {
    const std::array<std::uint8_t, kRequestFieldCount> fields{tag, sequence, mode};
    return encodeFrame(kStx, fields, params, out);
}

std::size_t encodeReply(std::uint8_t kind, std::uint8_t tag, std::uint8_t printerError,
                        std::span<const std::uint8_t> data,
                        std::span<std::uint8_t, kMaxReplySize> out) {
    const std::array<std::uint8_t, kReplyFieldCount> fields{tag, printerError};
    return encodeFrame(kind, fields, data, out);
}

std::size_t encodeNak(std::uint8_t tag, std::span<std::uint8_t, kMaxReplySize> out) {
    // The frame is 8 bytes long: the CRC starts at 1 + 2 + 2 = 5 and the trailer adds 3.
    return encodeReply(kNak, tag, kNoPrinterError, {}, out);
}

} // namespace wire

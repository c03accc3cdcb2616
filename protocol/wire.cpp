/*
 * Builds request and reply frames through one routine; the two kinds differ in the first byte and
 * the fields behind it. The layout mirrors what FrameReader takes apart, so both sides must change
 * together. The caller owns the buffer and gets back how many of its bytes the frame uses.
 */
#include "protocol/wire.h"

#include <algorithm>
#include <array>

namespace wire {
namespace {

// Writes the first byte, the fields, LEN, the payload, the CRC and ETX;
// returns the frame length.
std::size_t encodeFrame(std::uint8_t first, std::span<const std::uint8_t> fields,
                        std::span<const std::uint8_t> payload, std::span<std::uint8_t> out) {
    out[0] = first;
    std::copy(fields.begin(), fields.end(), out.begin() + 1);
    // With the three request fields LEN sits at 4 and the payload starts at 6.
    const std::size_t lengthAt = 1 + fields.size();
    // A longer payload is cut to kMaxPayload, and LEN and the CRC then describe the cut one.
    const std::size_t length = std::min(payload.size(), kMaxPayload);
    // Low byte first, as readLe16 expects: 256 goes out as 00 01.
    out[lengthAt] = static_cast<std::uint8_t>(length & 0xFF);
    out[lengthAt + 1] = static_cast<std::uint8_t>(length >> 8);
    const std::size_t payloadAt = lengthAt + kLengthSize;
    std::copy_n(payload.begin(), length, out.begin() + static_cast<std::ptrdiff_t>(payloadAt));
    const std::size_t end = payloadAt + length;
    // The CRC starts behind the first byte.
    const std::uint16_t crc = crc16(out.subspan(1, end - 1));
    out[end] = static_cast<std::uint8_t>(crc & 0xFF);
    out[end + 1] = static_cast<std::uint8_t>(crc >> 8);
    out[end + 2] = kEtx;
    return end + kTrailerSize;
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
    // The order matches ReplyDecoder, which reads the tag from field 0 and the error from field 1.
    const std::array<std::uint8_t, kReplyFieldCount> fields{tag, printerError};
    return encodeFrame(kind, fields, data, out);
}

std::size_t encodeNak(std::uint8_t tag, std::span<std::uint8_t, kMaxReplySize> out) {
    // ReplyDecoder refuses a NAK that carries an error or data.
    return encodeReply(kNak, tag, kNoPrinterError, {}, out);
}

} // namespace wire

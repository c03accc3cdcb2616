// What both frame decoders read the same way: everything behind a frame's
// first byte. The fields (TAG SEQ MODE or TAG ERR), LEN, the payload, the CRC
// over fields and payload, then ETX. Pure: no I/O, no clock.
#pragma once

#include "wire/frame.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace wire {

class FrameReader {
  public:
    enum class Step { NeedMore, LengthRead, Complete, LengthTooLong, BadCrc, MissingEtx };

    // fieldCount: kRequestFieldCount or kReplyFieldCount.
    explicit FrameReader(std::size_t fieldCount)
        : fieldCount_(std::clamp(fieldCount, std::size_t{1}, kMaxFields)) {}

    // Starts reading a frame whose first byte has just arrived. The fields
    // of the last frame stay readable until new ones arrive.
    void begin();

    // Takes the frame's next byte. LengthRead: LEN is in and the payload
    // follows (length() tells how long); Complete: ETX ended a sound frame;
    // the three faults end the frame there.
    Step push(std::uint8_t byte);

    std::uint8_t field(std::size_t index) const { return fields_[index]; }
    std::size_t length() const { return length_; }
    std::span<const std::uint8_t> payload() const { return {payload_.data(), length_}; }

  private:
    static constexpr std::size_t kMaxFields = std::max(kRequestFieldCount, kReplyFieldCount);
    enum class State { Fields, Length, Payload, Crc, End };

    // Stores byte as the next of count bytes at into; after the last one the
    // reader goes on to next.
    Step collect(std::uint8_t *into, std::size_t count, std::uint8_t byte, State next);
    // Takes a byte of LEN or CRC (little-endian, two bytes); true once both
    // are in word_.
    bool wordComplete(std::uint8_t byte);

    std::size_t fieldCount_;
    State state_ = State::Fields;
    std::size_t received_ = 0; // of the fields, LEN, the payload or the CRC
    std::uint16_t crc_ = kCrcInit;
    std::array<std::uint8_t, kWordSize> word_{};
    std::size_t length_ = 0;
    std::array<std::uint8_t, kMaxFields> fields_{};
    std::array<std::uint8_t, kMaxPayload> payload_{};
};

} // namespace wire

/*
 * Takes a frame one byte at a time through its fields, length, payload, CRC and closing ETX, and
 * tells the caller after each byte how far it got. After a complete frame or an error the state
 * stays where it was, so begin() has to be called before the next frame.
 */
#include "protocol/frame_reader.h"

namespace wire {

void FrameReader::begin() {
    state_ = State::Fields;
    received_ = 0;
    crc_ = kCrcInit;
    length_ = 0;
}

FrameReader::Step FrameReader::collect(std::uint8_t *into, std::size_t count, std::uint8_t byte,
                                       State next) {
    // The byte is stored before the count is compared, so count must be at least 1.
    into[received_++] = byte;
    if (received_ == count) {
        received_ = 0;
        state_ = next;
    }
    return Step::NeedMore;
}

FrameReader::Step FrameReader::push(std::uint8_t byte) {
    // The CRC runs over the fields up to the last payload byte.
    if (state_ < State::CrcLow) {
        crc_ = crc16({&byte, 1}, crc_);
    }
    switch (state_) {
    case State::Fields:
        return collect(fields_.data(), fieldCount_, byte, State::LengthLow);
    case State::LengthLow:
        lengthLow_ = byte;
        state_ = State::LengthHigh;
        return Step::NeedMore;
    case State::LengthHigh: {
        const std::size_t length = readLe16(lengthLow_, byte);
        // Checked before any payload byte is stored, so a longer length never reaches payload_.
        if (length > kMaxPayload) {
            return Step::LengthTooLong;
        }
        length_ = length;
        // An empty payload skips its state, because collect would take the first CRC byte for
        // data.
        state_ = length_ == 0 ? State::CrcLow : State::Payload;
        return Step::LengthRead;
    }
    case State::Payload:
        return collect(payload_.data(), length_, byte, State::CrcLow);
    case State::CrcLow:
        crcLow_ = byte;
        state_ = State::CrcHigh;
        return Step::NeedMore;
    case State::CrcHigh:
        if (readLe16(crcLow_, byte) != crc_) {
            return Step::BadCrc;
        }
        state_ = State::End;
        return Step::NeedMore;
    case State::End:
        return byte == kEtx ? Step::Complete : Step::MissingEtx;
    }
    return Step::NeedMore;
}

} // namespace wire

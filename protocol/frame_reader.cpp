#include "protocol/frame_reader.h"

namespace wire {

void FrameReader::begin() {
    state_ = State::Fields;
    received_ = 0;
    crc_ = kCrcInit;
    length_ = 0;
}

FrameReader::Step FrameReader::push(std::uint8_t byte) {
    // The CRC runs over the fields up to the last payload byte.
    if (state_ < State::CrcLow) {
        crc_ = crc16({&byte, 1}, crc_);
    }
    switch (state_) {
    case State::Fields:
        fields_[received_++] = byte;
        if (received_ == fieldCount_) {
            state_ = State::LengthLow;
        }
        return Step::NeedMore;
    case State::LengthLow:
        lengthLow_ = byte;
        state_ = State::LengthHigh;
        return Step::NeedMore;
    case State::LengthHigh: {
        const std::size_t length = readLe16(lengthLow_, byte);
        if (length > kMaxPayload) {
            return Step::LengthTooLong;
        }
        length_ = length;
        received_ = 0;
        state_ = length_ == 0 ? State::CrcLow : State::Payload;
        return Step::LengthRead;
    }
    case State::Payload:
        payload_[received_++] = byte;
        if (received_ == length_) {
            state_ = State::CrcLow;
        }
        return Step::NeedMore;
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

/*
 * Assembles request frames from single bytes: push() skips to STX, walks the fields in order while
 * updating the CRC, and finish() ends the frame as Complete or Malformed. The decoded fields then
 * stay readable while the state is Done.
 */
#include "emulator/request_decoder.h"

namespace emulator {

RequestDecoder::Status RequestDecoder::finish(Status status) {
    state_ = State::Done;
    return status;
}

RequestDecoder::Status RequestDecoder::push(std::uint8_t byte) {
    if (state_ == State::Done) {
        state_ = State::Start;
    }
    if (state_ == State::Start) {
        if (byte == wire::kStx) {
            state_ = State::Tag;
            crc_ = wire::kCrcInit;
            length_ = 0;
            received_ = 0;
            frameSize_ = 1;
        }
        return Status::NeedMore;
    }
    // STX was counted as 1 when the frame began, so a complete frame without parameters comes to 9
    // bytes.
    ++frameSize_;
    // The CRC runs over TAG up to the last parameter byte.
    if (state_ < State::CrcLow) {
        // Depends on the order of State: Tag to Params precede CrcLow, so moving an enumerator
        // changes what the CRC covers.
        crc_ = wire::crc16({&byte, 1}, crc_);
    }

    switch (state_) {
    case State::Tag:
        tag_ = byte;
        state_ = State::Sequence;
        break;
    case State::Sequence:
        sequence_ = byte;
        state_ = State::Mode;
        break;
    case State::Mode:
        mode_ = byte;
        state_ = State::LengthLow;
        break;
    case State::LengthLow:
        lengthLow_ = byte;
        state_ = State::LengthHigh;
        break;
    case State::LengthHigh:
        length_ = wire::readLe16(lengthLow_, byte);
        if (length_ > wire::kMaxPayload) {
            // params() builds its span from length_, so an oversized value must not remain here.
            length_ = 0;
            return finish(Status::Malformed);
        }
        state_ = length_ == 0 ? State::CrcLow : State::Params;
        break;
    case State::Params:
        // The length check above keeps this index inside params_.
        params_[received_++] = byte;
        if (received_ == length_) {
            state_ = State::CrcLow;
        }
        break;
    case State::CrcLow:
        crcLow_ = byte;
        state_ = State::CrcHigh;
        break;
    case State::CrcHigh:
        if (wire::readLe16(crcLow_, byte) != crc_) {
            return finish(Status::Malformed);
        }
        state_ = State::End;
        break;
    case State::End:
        return finish(byte == wire::kEtx ? Status::Complete : Status::Malformed);
    case State::Start:
    case State::Done:
        break;
    }
    return Status::NeedMore;
}

} // namespace emulator

/*
 * Finds requests in the byte stream: push skips to STX, then lets the FrameReader judge each byte
 * while frameSize_ counts them, STX included. A request without parameters ends at 9.
 */
#include "wire/request_decoder.h"

namespace wire {

RequestDecoder::Status RequestDecoder::push(std::uint8_t byte) {
    if (state_ == State::Done) {
        state_ = State::Start;
    }
    if (state_ == State::Start) {
        if (byte == kStx) {
            state_ = State::Frame;
            frame_.begin();
            frameSize_ = 1;
        }
        return Status::NeedMore;
    }
    ++frameSize_;
    switch (frame_.push(byte)) {
    case FrameReader::Step::NeedMore:
    case FrameReader::Step::LengthRead:
        return Status::NeedMore;
    case FrameReader::Step::Complete:
        state_ = State::Done;
        return Status::Complete;
    case FrameReader::Step::LengthTooLong:
    case FrameReader::Step::BadCrc:
    case FrameReader::Step::MissingEtx:
        // Each of these faults comes after the fields, so tag() already belongs to this frame.
        break;
    }
    state_ = State::Done;
    return Status::Malformed;
}

} // namespace wire

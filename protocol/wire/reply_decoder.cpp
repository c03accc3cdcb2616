/*
 * Finds replies in the byte stream and checks them. push waits for ACK or NAK, then hands each
 * byte to the FrameReader and turns its steps into a status; inside a frame, ACK and NAK values
 * are ordinary bytes.
 */
#include "wire/reply_decoder.h"

namespace wire {

ReplyDecoder::Status ReplyDecoder::fail(Fault fault) {
    fault_ = fault;
    state_ = State::Done;
    return Status::Malformed;
}

ReplyDecoder::Status ReplyDecoder::push(std::uint8_t byte) {
    // No return here: the byte after a finished frame may itself be the next ACK or NAK.
    if (state_ == State::Done) {
        state_ = State::Kind;
    }
    if (state_ == State::Kind) {
        if (byte != kAck && byte != kNak) {
            return Status::NeedMore;
        }
        kind_ = byte;
        fault_ = Fault::None;
        frame_.begin();
        state_ = State::Frame;
        return Status::NeedMore;
    }
    switch (frame_.push(byte)) {
    case FrameReader::Step::NeedMore:
        return Status::NeedMore;
    case FrameReader::Step::LengthRead:
        // A NAK refuses a frame: it carries no error and no data.
        if (kind_ == kNak && (frame_.length() != 0 || printerError() != kNoPrinterError)) {
            // Sets the length back to 0, so data() is empty after a NAK that announced content.
            frame_.begin();
            return fail(Fault::NakWithContent);
        }
        return Status::NeedMore;
    case FrameReader::Step::Complete:
        state_ = State::Done;
        return Status::Complete;
    case FrameReader::Step::LengthTooLong:
        return fail(Fault::LengthTooLong);
    case FrameReader::Step::BadCrc:
        return fail(Fault::BadCrc);
    case FrameReader::Step::MissingEtx:
        return fail(Fault::MissingEtx);
    }
    return Status::NeedMore;
}

} // namespace wire

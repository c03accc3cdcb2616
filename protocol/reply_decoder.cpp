/*
 * Decodes reply frames one byte at a time: push() steps through kind, TAG, ERR, length, data, CRC
 * and ETX, returning NeedMore until the frame ends as Complete or Malformed. Both endings leave
 * the decoder in Done, and the next push() starts the search for another frame.
 */
#include "kestrane/src/reply_decoder.h"

namespace kestrane {

// Also clears skipped_, which push() leaves alone when a frame starts, so the count otherwise runs
// on across frames.
void ReplyDecoder::reset() {
    state_ = State::Kind;
    length_ = 0;
    received_ = 0;
    skipped_ = 0;
    fault_ = Fault::None;
}

ReplyDecoder::Status ReplyDecoder::fail(Fault fault) {
    fault_ = fault;
    state_ = State::Done;
    return Status::Malformed;
}

ReplyDecoder::Status ReplyDecoder::push(std::uint8_t byte) {
    // The CRC runs over TAG up to the last data byte.
    auto addToCrc = [this](std::uint8_t b) { crc_ = wire::crc16({&b, 1}, crc_); };

    switch (state_) {
    case State::Done:
        // The byte after a finished frame is itself tested as a possible kind byte.
        state_ = State::Kind;
        [[fallthrough]];
    case State::Kind:
        if (byte != wire::kAck && byte != wire::kNak) {
            ++skipped_;
            return Status::NeedMore;
        }
        kind_ = byte;
        length_ = 0;
        received_ = 0;
        fault_ = Fault::None;
        crc_ = wire::kCrcInit;
        state_ = State::Tag;
        return Status::NeedMore;
    case State::Tag:
        tag_ = byte;
        addToCrc(byte);
        state_ = State::Error;
        return Status::NeedMore;
    case State::Error:
        printerError_ = byte;
        addToCrc(byte);
        state_ = State::LengthLow;
        return Status::NeedMore;
    case State::LengthLow:
        lengthLow_ = byte;
        addToCrc(byte);
        state_ = State::LengthHigh;
        return Status::NeedMore;
    case State::LengthHigh: {
        addToCrc(byte);
        const std::size_t length = wire::readLe16(lengthLow_, byte);
        // Refused before any data byte is stored; length_ still holds the zero set at the frame's
        // start.
        if (length > wire::kMaxPayload) {
            return fail(Fault::LengthTooLong);
        }
        // A NAK must carry no data and no printer error; this is the first point where both are
        // known.
        if (kind_ == wire::kNak && (length != 0 || printerError_ != wire::kNoPrinterError)) {
            return fail(Fault::NakWithContent);
        }
        length_ = length;
        // An empty reply must bypass Data, which stores a byte before comparing: received_ would
        // already be 1 and miss 0.
        state_ = length_ == 0 ? State::CrcLow : State::Data;
        return Status::NeedMore;
    }
    case State::Data:
        data_[received_++] = byte;
        addToCrc(byte);
        if (received_ == length_) {
            state_ = State::CrcLow;
        }
        return Status::NeedMore;
    case State::CrcLow:
        crcLow_ = byte;
        state_ = State::CrcHigh;
        return Status::NeedMore;
    case State::CrcHigh:
        if (wire::readLe16(crcLow_, byte) != crc_) {
            return fail(Fault::BadCrc);
        }
        state_ = State::End;
        return Status::NeedMore;
    case State::End:
        if (byte != wire::kEtx) {
            return fail(Fault::MissingEtx);
        }
        state_ = State::Done;
        return Status::Complete;
    }
    return Status::NeedMore;
}

} // namespace kestrane

/*
 * Reads a frame behind its first byte as a state machine: fields, LEN, payload, CRC, ETX. The
 * owner calls begin for each new frame and then push for each byte; received_ counts within the
 * current part and returns to 0 when that part is full.
 */
#include "wire/frame_reader.h"

namespace wire {

void FrameReader::begin() {
    state_ = State::Fields;
    received_ = 0;
    crc_ = kCrcInit;
    length_ = 0;
}

FrameReader::Step FrameReader::collect(std::uint8_t *into, std::size_t count, std::uint8_t byte,
                                       State next) {
    into[received_++] = byte;
    if (received_ == count) {
        received_ = 0;
        state_ = next;
    }
    return Step::NeedMore;
}

bool FrameReader::wordComplete(std::uint8_t byte) {
    word_[received_++] = byte;
    if (received_ < word_.size()) {
        return false;
    }
    received_ = 0;
    return true;
}

FrameReader::Step FrameReader::push(std::uint8_t byte) {
    // The CRC runs over the fields up to the last payload byte.
    if (state_ < State::Crc) {
        crc_ = crc16({&byte, 1}, crc_);
    }
    switch (state_) {
    case State::Fields:
        return collect(fields_.data(), fieldCount_, byte, State::Length);
    case State::Length: {
        if (!wordComplete(byte)) {
            return Step::NeedMore;
        }
        const std::size_t length = readLe16(word_);
        // Checked before length_ is set, as length_ bounds the writes into payload_: 256 passes,
        // 257 does not.
        if (length > kMaxPayload) {
            return Step::LengthTooLong;
        }
        length_ = length;
        // An empty payload must skip its state: collect compares after storing a byte, so a count
        // of 0 would never be reached.
        state_ = length_ == 0 ? State::Crc : State::Payload;
        return Step::LengthRead;
    }
    case State::Payload:
        return collect(payload_.data(), length_, byte, State::Crc);
    case State::Crc:
        if (!wordComplete(byte)) {
            return Step::NeedMore;
        }
        if (readLe16(word_) != crc_) {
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

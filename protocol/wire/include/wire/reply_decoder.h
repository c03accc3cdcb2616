// Decodes the printer's reply frames from a stream of bytes, one byte at a
// time. Pure: no I/O, no clock, so it can be tested and fuzzed on its own.
//
// Waiting for a reply, every byte other than ACK or NAK is skipped as line
// noise. From ACK or NAK on, the bytes must form a whole reply frame:
// LEN at most 256, a NAK with ERR 0 and LEN 0, the right CRC, then ETX.
// Anything else makes the frame malformed.
#pragma once

#include "wire/frame_reader.h"

#include <cstdint>
#include <span>

namespace wire {

class ReplyDecoder {
  public:
    enum class Status { NeedMore, Complete, Malformed };
    enum class Fault { None, LengthTooLong, NakWithContent, BadCrc, MissingEtx };

    // Takes the next byte. After Complete or Malformed the next byte starts
    // the search for a new reply.
    Status push(std::uint8_t byte);

    // The reply just completed (valid after Complete).
    std::uint8_t kind() const { return kind_; }
    std::uint8_t tag() const { return frame_.field(0); }
    std::uint8_t printerError() const { return frame_.field(1); }
    std::span<const std::uint8_t> data() const { return frame_.payload(); }

    // Why the frame was malformed (valid after Malformed).
    Fault fault() const { return fault_; }

    // True while no reply has begun: the next byte is skipped unless it is
    // ACK or NAK.
    bool betweenReplies() const { return state_ != State::Frame; }

  private:
    enum class State { Kind, Frame, Done };

    Status fail(Fault fault);

    State state_ = State::Kind;
    std::uint8_t kind_ = 0;
    Fault fault_ = Fault::None;
    FrameReader frame_{kReplyFieldCount};
};

} // namespace wire

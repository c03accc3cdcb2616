// Decodes request frames from the bytes the emulator reads off the line, one
// byte at a time. Pure: no I/O, so tests and the fuzzer drive it directly.
//
// Bytes before STX are skipped. From STX on the frame must be whole: LEN at
// most 256, the right CRC, then ETX. A frame that breaks these rules is
// Malformed; its tag (when read) is kept so the refusal can echo it.
#pragma once

#include "wire/frame_reader.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace wire {

class RequestDecoder {
  public:
    enum class Status { NeedMore, Complete, Malformed };

    // After Complete or Malformed the next byte starts a new search for STX.
    Status push(std::uint8_t byte);

    // Drops a partly received frame.
    void reset() { state_ = State::Start; }

    // True while a frame has begun and is not finished.
    bool inFrame() const { return state_ == State::Frame; }

    std::uint8_t tag() const { return frame_.field(0); }
    std::uint8_t sequence() const { return frame_.field(1); }
    std::uint8_t mode() const { return frame_.field(2); }
    std::span<const std::uint8_t> params() const { return frame_.payload(); }
    // Bytes of the frame just finished, STX to ETX or up to the fault.
    std::size_t frameSize() const { return frameSize_; }

  private:
    enum class State { Start, Frame, Done };

    State state_ = State::Start;
    std::size_t frameSize_ = 0;
    FrameReader frame_{kRequestFieldCount};
};

} // namespace wire

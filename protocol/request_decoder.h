// Decodes request frames from the bytes the emulator reads off the line, one
// byte at a time. Pure: no I/O, so tests and the fuzzer drive it directly.
//
// Bytes before STX are skipped. From STX on the frame must be whole: LEN at
// most 256, the right CRC, then ETX. A frame that breaks these rules is
// Malformed; its tag (when read) is kept so the refusal can echo it.
#pragma once

#include "protocol/wire.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace emulator {

class RequestDecoder {
  public:
    enum class Status { NeedMore, Complete, Malformed };

    // After Complete or Malformed the next byte starts a new search for STX.
    Status push(std::uint8_t byte);

    // Drops a partly received frame.
    void reset() { state_ = State::Start; }

    // True while a frame has begun and is not finished.
    bool inFrame() const { return state_ != State::Start && state_ != State::Done; }

    std::uint8_t tag() const { return tag_; }
    std::uint8_t sequence() const { return sequence_; }
    std::uint8_t mode() const { return mode_; }
    std::span<const std::uint8_t> params() const { return {params_.data(), length_}; }
    // Bytes of the frame just finished, STX to ETX or up to the fault.
    std::size_t frameSize() const { return frameSize_; }

  private:
    enum class State {
        Start,
        Tag,
        Sequence,
        Mode,
        LengthLow,
        LengthHigh,
        Params,
        CrcLow,
        CrcHigh,
        End,
        Done
    };

    Status finish(Status status);

    State state_ = State::Start;
    std::uint8_t tag_ = 0;
    std::uint8_t sequence_ = 0;
    std::uint8_t mode_ = 0;
    std::uint8_t lengthLow_ = 0;
    std::uint8_t crcLow_ = 0;
    std::uint16_t crc_ = wire::kCrcInit;
    std::size_t length_ = 0;
    std::size_t received_ = 0;
    std::size_t frameSize_ = 0;
    std::array<std::uint8_t, wire::kMaxPayload> params_{};
};

} // namespace emulator

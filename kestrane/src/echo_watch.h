// The request frame coming back on a line that echoes what it sends (TX
// wired to RX, a half-duplex line), watched for while a reply is awaited.
#pragma once

#include "wire/reply_decoder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace kestrane {

// Bytes that arrive as the frame's first ones, while no reply has begun, are
// held back from the decoder: once the whole frame has come they are its echo
// and dropped; at the first byte that differs they go to the decoder as they
// came.
class EchoWatch {
  public:
    explicit EchoWatch(std::span<const std::uint8_t> frame) : frame_(frame) {}

    // Takes byte, or hands the bytes it no longer holds, byte last, to decode
    // (which returns true when it has an outcome; then so does this).
    template <typename Decode>
    bool take(std::uint8_t byte, const wire::ReplyDecoder &decoder, Decode &&decode) {
        if (!seen_ && (held_ > 0 || decoder.betweenReplies())) {
            if (byte == frame_[held_]) {
                if (++held_ == frame_.size()) {
                    seen_ = true;
                    held_ = 0;
                }
                return false;
            }
            const std::size_t held = std::exchange(held_, 0);
            for (std::size_t i = 0; i < held; ++i) {
                if (decode(frame_[i])) {
                    return true;
                }
            }
            if (decoder.betweenReplies() && byte == frame_[0]) {
                held_ = 1;
                return false;
            }
        }
        return decode(byte);
    }

    bool seen() const { return seen_; }

  private:
    std::span<const std::uint8_t> frame_;
    std::size_t held_ = 0; // of the frame's first bytes, come back so far
    bool seen_ = false;
};

} // namespace kestrane

/*
 * Builds whole request and reply frames as byte vectors, with the wire encoders writing into an
 * array of the greatest frame size.
 */
#include "harness/frames.h"

#include "printer/commands.h"
#include "wire/frame.h"

#include <array>
#include <cstddef>

namespace harness {

std::vector<std::uint8_t> statusRequestFrame(std::uint8_t tag) {
    std::array<std::uint8_t, wire::kMaxRequestSize> frame{};
    const std::size_t n = wire::encodeRequest(tag, printer::kStatusRequest.number,
                                              printer::kStatusRequest.mode, {}, frame);
    // The encoder returns the frame's length; bytes past n are filler and would reach the receiver
    // as extra data.
    return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::vector<std::uint8_t> replyFrame(std::uint8_t kind, std::uint8_t tag, std::uint8_t error,
                                     std::vector<std::uint8_t> data) {
    std::array<std::uint8_t, wire::kMaxReplySize> out{};
    const std::size_t n = wire::encodeReply(kind, tag, error, data, out);
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
}

} // namespace harness

// Whole frames of the wire protocol, encoded with the shared wire code, for
// callers that play one end of a line themselves.
#pragma once

#include <cstdint>
#include <vector>

namespace harness {

// The status request's whole frame with the given tag, as the library sends it.
std::vector<std::uint8_t> statusRequestFrame(std::uint8_t tag);

// A whole reply frame with its CRC, as the printer sends it.
std::vector<std::uint8_t> replyFrame(std::uint8_t kind, std::uint8_t tag, std::uint8_t error,
                                     std::vector<std::uint8_t> data);

} // namespace harness

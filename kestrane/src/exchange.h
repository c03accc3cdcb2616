// One request/reply exchange with the printer over an open serial line.
#pragma once

#include "kestrane.h"
#include "serial_port.h"
#include "wire/frame.h"

#include <cstdint>
#include <span>
#include <string>

namespace kestrane {

struct Timeouts {
    int transmitSeconds = 0; // bounds writing the request
    int receiveSeconds = 0;  // bounds the wait for the whole reply
};

// The caller's blocks and the wire's payload are one size. The wire protocol
// names its limit itself (wire::kMaxPayload) because the emulator speaks it
// without this library; a reply's data always fits the caller's answer block.
static_assert(KESTRANE_BLOCK_SIZE == wire::kMaxPayload);

struct SequenceRequest {
    std::uint8_t tag;
    std::uint8_t sequence;
    std::uint8_t mode;
    std::span<const std::uint8_t> params; // at most KESTRANE_BLOCK_SIZE bytes
};

struct ExchangeOutcome {
    int result = 0;      // a result code of RSSequence
    std::string message; // Polish, UTF-8; empty on success
};

// Sends the request and waits for its reply. On success the reply's data go to
// the front of answer (at most 256 bytes); the rest of answer is left alone.
// The request must be written within the transmit time-out from started, when
// the caller took the request on: what it spent before (opening a lost line
// again) comes off that time. portLabel names the port in error texts.
ExchangeOutcome exchangeSequence(SerialPort &port, const SequenceRequest &request,
                                 const Timeouts &timeouts, Clock::time_point started,
                                 std::span<std::uint8_t, KESTRANE_BLOCK_SIZE> answer,
                                 const std::string &portLabel);

} // namespace kestrane

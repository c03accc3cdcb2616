// What the line loop asks of the printer's side: bytes in, replies out. The
// printer model with its injected faults (responder.h) and the replay of a
// recorded trace (replay_responder.h) both answer this way.
#pragma once

#include "control_channel/tally.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace emulator {

class LineResponder {
  public:
    // A reply (or a piece of one) to the request whose last byte was just
    // read: requestSize is that request's size in bytes, after how long after
    // the request the bytes are due (zero: at once).
    using ReplySink =
        std::function<void(std::span<const std::uint8_t> reply, std::size_t requestSize,
                           std::chrono::steady_clock::duration after)>;

    virtual ~LineResponder() = default;

    // Feeds received bytes; every reply goes to sink, with the size of the
    // request frame it answers. The sink's owner reports, in the same order,
    // what became of every reply it was handed.
    virtual void receive(std::span<const std::uint8_t> bytes, const ReplySink &sink) = 0;

    // The oldest reply handed to the sink and not yet reported went out whole.
    virtual void replyWritten() = 0;
    // The oldest reply not yet reported could not be written (a stuck or dead
    // line, or the emulator ended before it was due).
    virtual void replyUnwritten() = 0;

    // Forgets a partly received request (the line went quiet in its middle,
    // or the emulator ends); it counts as cut off.
    virtual void dropPartialRequest() = 0;
    virtual bool inRequest() const = 0;

    virtual void setSilent(bool silent) = 0;
    virtual bool silent() const = 0;

    // What was done with every request received so far.
    virtual const control::Tally &tally() const = 0;
};

} // namespace emulator

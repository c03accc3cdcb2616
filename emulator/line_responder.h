// What the line loop asks of the printer's side: bytes in, replies out. The
// printer model with its injected faults (responder.h) and the replay of a
// recorded trace (replay_responder.h) both answer this way.
#pragma once

#include "emulator/tally.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace emulator {

class LineResponder {
  public:
    using ReplySink =
        std::function<void(std::span<const std::uint8_t> reply, std::size_t requestSize)>;

    virtual ~LineResponder() = default;

    // Feeds received bytes; every reply goes to sink, with the size of the
    // request frame it answers.
    virtual void receive(std::span<const std::uint8_t> bytes, const ReplySink &sink) = 0;

    // Forgets a partly received request (the line went quiet in its middle).
    virtual void dropPartialRequest() = 0;
    virtual bool inRequest() const = 0;

    virtual void setSilent(bool silent) = 0;
    virtual bool silent() const = 0;

    // What was done with every request received so far.
    virtual const Tally &tally() const = 0;
};

} // namespace emulator

// The printer as a recorded trace shows it: each request is answered with the
// bytes the library read for the matching request of the trace, at the
// recorded time after the request (divided by the replay speed). Faults come
// back as they were recorded: silence, NAK, a broken frame, garbage before the
// reply, a refusal. docs/emulator.md gives the rule for requests that do not
// match the trace.
#pragma once

#include "emulator/line_responder.h"
#include "emulator/replay_trace.h"
#include "wire/request_decoder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emulator {

class ReplayResponder final : public LineResponder {
  public:
    // The speeds a replay takes: a thousandth to a million times the
    // recorded pace. At the slowest, the latest recorded time (an hour) is
    // some six weeks: still a time the clock reaches without overflow.
    static constexpr double kSlowestSpeed = 1e-3;
    static constexpr double kFastestSpeed = 1e6;

    // The recorded times are divided by speed (held within the bounds).
    ReplayResponder(RecordedTrace exchanges, double speed);

    void receive(std::span<const std::uint8_t> bytes, const ReplySink &sink) override;
    // A played exchange counts by its recorded result when it is played, so
    // what becomes of its bytes on the line changes no count.
    void replyWritten() override {}
    void replyUnwritten() override {}
    void dropPartialRequest() override;
    bool inRequest() const override { return decoder_.inFrame(); }
    void setSilent(bool silent) override { silent_ = silent; }
    bool silent() const override { return silent_; }
    const control::Tally &tally() const override { return tally_; }

    // "replay: requests=12 played=11 mismatched=1 unplayable=0 left=0", where
    // left counts the exchanges of the trace neither played nor skipped.
    std::string summary() const;

  private:
    void answer(const ReplySink &sink);
    bool matches(const RecordedExchange &exchange) const;
    void play(const RecordedExchange &exchange, const ReplySink &sink);
    void refuse(const ReplySink &sink, const std::string &why);
    void count(const RecordedExchange &exchange, std::span<const std::uint8_t> bytes);
    std::string requestName() const;

    RecordedTrace exchanges_;
    std::size_t next_ = 0; // the exchange the next request should match
    double speed_;
    bool silent_ = false;
    wire::RequestDecoder decoder_;
    // The tag of the live request that played each recorded tag, so that a
    // recorded reply (also a stale one) answers with the tag it answered then.
    std::array<std::optional<std::uint8_t>, 256> liveTags_{};
    control::Tally tally_;
    std::uint64_t played_ = 0;
    std::uint64_t mismatched_ = 0;
    std::uint64_t unplayable_ = 0;
};

// Reads the trace for --replay; nothing, with the reason on stderr, when it
// cannot.
std::optional<ReplayResponder> loadReplay(const std::string &path, double speed);

} // namespace emulator

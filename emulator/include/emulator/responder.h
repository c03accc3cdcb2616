// Turns the bytes the emulator reads into the replies it writes: decodes
// request frames, asks the printer model, and injects the faults it is told to.
#pragma once

#include "control_channel/tally.h"
#include "emulator/line_pacing.h"
#include "emulator/line_responder.h"
#include "emulator/printer_model.h"
#include "wire/request_decoder.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <span>

namespace emulator {

struct FaultOptions {
    double nakRate = 0;     // share of requests refused with NAK
    double silentRate = 0;  // share of requests left unanswered
    double corruptRate = 0; // share of replies sent with a broken CRC or ETX
    double garbageRate = 0; // share of replies preceded by garbage (random bytes)
    std::uint32_t seed = 1;
    std::map<int, int> failures; // sequence -> printer error it is refused with
    bool silent = false;         // answer nothing at all
};

// What became of one request frame, for a watcher of the line.
struct Exchange {
    enum class Outcome { Clean, Refused, Nak, Silent, Broken, Malformed };
    Outcome outcome = Outcome::Clean;
    bool sound = false;        // the request frame could be read
    std::uint8_t sequence = 0; // sequence, mode and parameter length: of a sound request only
    std::uint8_t mode = 0;
    std::size_t paramLength = 0;
    std::uint8_t printerError = 0;      // the ERR byte of the reply (Refused; Broken too)
    std::span<const std::uint8_t> data; // the reply's data, valid during the call
    std::size_t garbageBytes = 0;       // garbage sent before the reply
};

class Responder final : public LineResponder {
  public:
    Responder(PrinterModel &model, FaultOptions faults);

    // Feeds received bytes; every reply goes to sink, with the size of the
    // request frame it answers. The sink's owner reports, in the same order,
    // what became of each reply: replyWritten() or replyUnwritten(). Until
    // then the reply's request is in no count of the tally. A reply written
    // after the next request began to arrive counts as late.
    void receive(std::span<const std::uint8_t> bytes, const ReplySink &sink) override;

    void replyWritten() override;
    void replyUnwritten() override;

    // Forgets a partly received request (the line went quiet in its middle,
    // or the emulator ends); it counts as cut off.
    void dropPartialRequest() override;
    bool inRequest() const override { return decoder_.inFrame(); }

    void setSilent(bool silent) override { faults_.silent = silent; }
    bool silent() const override { return faults_.silent; }

    // The faults in force; a change keeps the generator where it is.
    const FaultOptions &faults() const { return faults_; }
    void setFaults(const FaultOptions &faults);

    // Called for every sound request frame before it is answered (and before
    // silence is looked at); returns how much later than usual its reply goes.
    using RequestWatch = std::function<Clock::duration(std::uint8_t sequence)>;
    void watchRequests(RequestWatch watch) { requestWatch_ = std::move(watch); }
    // Draws the faults anew from seed.
    void reseed(std::uint32_t seed) {
        faults_.seed = seed;
        random_.seed(seed);
    }

    // Called once for every request frame received, after it was answered.
    using ExchangeWatch = std::function<void(const Exchange &)>;
    void watchExchanges(ExchangeWatch watch) { exchangeWatch_ = std::move(watch); }

    // What was done with every request received so far.
    const control::Tally &tally() const override { return tally_; }
    // Counts again from 0, for the next test; requests still waiting for
    // their replies count in the new tally once they are settled.
    void resetTally() { tally_ = {}; }

    // At most this many bytes of garbage go before a reply.
    static constexpr std::size_t kMaxGarbageBytes = 16;

  private:
    // How a reply counts in the tally once it is written.
    struct ReplyCount {
        enum class Kind { Clean, Nak, Broken, Refused } kind;
        int printerError = 0;         // of a refusal, broken or sound
        std::size_t garbageBytes = 0; // garbage sent before the reply
        std::uint64_t number = 0;     // of the replies handed to the sink, from 0
    };

    void answer(const ReplySink &sink, Exchange &exchange);
    // A reply written in time, under its own kind.
    void countWritten(const ReplyCount &count);
    // Hands a reply to sink, preceded by garbage for the drawn share of replies.
    void send(const ReplySink &sink, std::span<const std::uint8_t> reply, ReplyCount count);

    PrinterModel &model_;
    FaultOptions faults_;
    wire::RequestDecoder decoder_;
    std::mt19937 random_;
    std::uniform_real_distribution<double> share_{0.0, 1.0};
    control::Tally tally_;
    std::deque<ReplyCount> outstanding_;
    std::uint64_t repliesHanded_ = 0;
    // Replies numbered below this were overtaken by a newer request: the far
    // end had given up on them, so one written now is late, whatever its kind.
    std::uint64_t overtakenBelow_ = 0;
    ExchangeWatch exchangeWatch_;
    RequestWatch requestWatch_;
    Clock::duration replyLater_{};     // for the request being answered
    std::size_t lastGarbageBytes_ = 0; // garbage sent before the latest reply
    PrinterReply lastAnswer_;          // the printer's latest answer
};

} // namespace emulator

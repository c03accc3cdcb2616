// One exchange over a line played by the test, for what a pseudo-terminal
// cannot be made to do on demand: a line that always has another byte
// waiting (a reader slower than the line), and a write that stops half-way.
#include "exchange.h"
#include "printer/commands.h"
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kestrane::Clock;
using kestrane::IoResult;
using kestrane::IoStatus;

// A line whose incoming bytes never run out: every read returns more of the
// flood, at once.
class FloodedLine final : public kestrane::SerialPort {
  public:
    explicit FloodedLine(std::vector<std::uint8_t> flood) : flood_(std::move(flood)) {}

    IoResult writeAll(std::span<const std::uint8_t> bytes, Clock::time_point) override {
        return {IoStatus::Ok, bytes.size(), 0};
    }
    IoResult readSome(std::span<std::uint8_t> into, Clock::time_point) override {
        const std::size_t n = std::min(into.size(), flood_.size());
        std::copy_n(flood_.begin(), n, into.begin());
        std::rotate(flood_.begin(), flood_.begin() + static_cast<std::ptrdiff_t>(n), flood_.end());
        return {IoStatus::Ok, n, 0};
    }
    std::span<const std::uint8_t> discardInput() override { return {}; }
    void discardOutput() override {}

  private:
    std::vector<std::uint8_t> flood_;
};

std::vector<std::uint8_t> staleReplies(std::uint8_t tag) {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, wire::kMaxReplySize> frame{};
    const std::array<std::uint8_t, 1> status{0x20};
    while (bytes.size() < 1000) {
        const std::size_t n = wire::encodeReply(wire::kAck, tag, 0, status, frame);
        bytes.insert(bytes.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return bytes;
}

TEST(Exchange, ReceiveDeadlineHoldsWhileBytesKeepArriving) {
    constexpr std::uint8_t kTag = 7;
    struct Case {
        const char *name;
        std::vector<std::uint8_t> flood;
    };
    const Case cases[] = {
        {"noise", std::vector<std::uint8_t>(1000, 0x41)},
        {"replies with another tag", staleReplies(kTag + 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FloodedLine line(c.flood);
        std::array<std::uint8_t, KESTRANE_BLOCK_SIZE> answer{};
        // A deadline that does not hold never returns: a guard ends the run.
        const auto started = Clock::now();
        const auto outcome = kestrane::exchangeSequence(
            line, {kTag, printer::kStatusRequest.number, printer::kStatusRequest.mode, {}}, {1, 1},
            started, answer, "COM1");
        const auto took = Clock::now() - started;
        EXPECT_EQ(outcome.result, KESTRANE_RECEIVE_TIMEOUT);
        EXPECT_GE(took, 1s);
        EXPECT_LT(took, 1100ms);
    }
}

// A line that takes part of the frame and then nothing more.
class StuckLine final : public kestrane::SerialPort {
  public:
    IoResult writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
        writeDeadline = deadline;
        queued += 5;
        return {IoStatus::TimedOut, std::min<std::size_t>(5, bytes.size()), 0};
    }
    IoResult readSome(std::span<std::uint8_t>, Clock::time_point) override {
        return {IoStatus::TimedOut, 0, 0};
    }
    std::span<const std::uint8_t> discardInput() override { return {}; }
    void discardOutput() override { queued = 0; }

    std::size_t queued = 0; // bytes written and not yet sent
    Clock::time_point writeDeadline{};
};

TEST(Exchange, TransmitTimeoutLeavesNothingOfTheFrameToGoOut) {
    StuckLine line;
    std::array<std::uint8_t, KESTRANE_BLOCK_SIZE> answer{};
    const auto outcome = kestrane::exchangeSequence(
        line, {1, printer::kStatusRequest.number, printer::kStatusRequest.mode, {}}, {1, 1},
        Clock::now(), answer, "COM1");
    EXPECT_EQ(outcome.result, KESTRANE_TRANSMIT_TIMEOUT);
    EXPECT_EQ(line.queued, 0U);
}

// The transmit time-out counts from when the request was taken on: time spent
// before the exchange (opening a lost line again) comes off it.
TEST(Exchange, TransmitTimeoutCountsFromTheRequestsStart) {
    StuckLine line;
    std::array<std::uint8_t, KESTRANE_BLOCK_SIZE> answer{};
    const auto started = Clock::now() - 600ms;
    kestrane::exchangeSequence(
        line, {1, printer::kStatusRequest.number, printer::kStatusRequest.mode, {}}, {1, 1},
        started, answer, "COM1");
    EXPECT_EQ(line.writeDeadline, started + 1s);
}

// A line that brings back what the test makes of the frame written to it
// (its echo, a reply, parts of them), in reads of at most piece bytes; when
// that is all read, nothing more comes.
class EchoingLine final : public kestrane::SerialPort {
  public:
    using Script = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t> &)>;
    EchoingLine(Script script, std::size_t piece) : script_(std::move(script)), piece_(piece) {}

    IoResult writeAll(std::span<const std::uint8_t> bytes, Clock::time_point) override {
        incoming_ = script_({bytes.begin(), bytes.end()});
        return {IoStatus::Ok, bytes.size(), 0};
    }
    IoResult readSome(std::span<std::uint8_t> into, Clock::time_point) override {
        const std::size_t n = std::min({into.size(), piece_, incoming_.size() - at_});
        if (n == 0) {
            return {IoStatus::TimedOut, 0, 0};
        }
        std::copy_n(incoming_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
        at_ += n;
        return {IoStatus::Ok, n, 0};
    }
    std::span<const std::uint8_t> discardInput() override { return {}; }
    void discardOutput() override {}

  private:
    Script script_;
    std::size_t piece_;
    std::vector<std::uint8_t> incoming_;
    std::size_t at_ = 0;
};

// The request's own frame coming back is passed over, whole or in pieces;
// bytes that only begin like it are decoded as they came; an echo and no
// reply is a receive time-out that says so.
TEST(Exchange, EchoOfTheRequestIsPassedOverAndNamedWhenNothingAnswers) {
    constexpr std::uint8_t kTag = 7;
    std::array<std::uint8_t, wire::kMaxReplySize> frame{};
    const std::array<std::uint8_t, 1> status{0x24};
    const std::size_t length = wire::encodeReply(wire::kAck, kTag, 0, status, frame);
    const std::vector<std::uint8_t> reply(frame.begin(),
                                          frame.begin() + static_cast<std::ptrdiff_t>(length));
    const auto join = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char *name;
        EchoingLine::Script script;
        int result;
        bool saysEcho;
    };
    const Case cases[] = {
        {"echo, then the reply", [&](const auto &sent) { return join(sent, reply); }, KESTRANE_OK,
         false},
        {"noise, the echo, the reply",
         [&](const auto &sent) {
             return join(join({0x41, 0x02, 0x42}, sent), reply);
         },
         KESTRANE_OK, false},
        {"the echo's first four bytes, then the reply",
         [&](const auto &sent) {
             return join({sent.begin(), sent.begin() + 4}, reply);
         },
         KESTRANE_OK, false},
        {"the reply alone", [&](const auto &) { return reply; }, KESTRANE_OK, false},
        {"the echo alone", [&](const auto &sent) { return sent; }, KESTRANE_RECEIVE_TIMEOUT, true},
        {"the echo but its last byte",
         [&](const auto &sent) { return std::vector<std::uint8_t>(sent.begin(), sent.end() - 1); },
         KESTRANE_RECEIVE_TIMEOUT, false},
        {"nothing", [&](const auto &) { return std::vector<std::uint8_t>{}; },
         KESTRANE_RECEIVE_TIMEOUT, false},
    };
    for (const Case &c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, wire::kMaxReplySize}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(piece));
            EchoingLine line(c.script, piece);
            std::array<std::uint8_t, KESTRANE_BLOCK_SIZE> answer{};
            const auto outcome = kestrane::exchangeSequence(
                line, {kTag, printer::kStatusRequest.number, printer::kStatusRequest.mode, {}},
                {1, 1}, Clock::now(), answer, "COM1");
            EXPECT_EQ(outcome.result, c.result) << outcome.message;
            EXPECT_EQ(outcome.message.find("(echo)") != std::string::npos, c.saysEcho)
                << outcome.message;
            if (c.result == KESTRANE_OK) {
                EXPECT_EQ(answer[0], 0x24);
            }
        }
    }
}

} // namespace

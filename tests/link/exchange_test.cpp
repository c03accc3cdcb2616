// One exchange over a line played by the test, for what a pseudo-terminal
// cannot be made to do on demand: a line that always has another byte
// waiting (a reader slower than the line), and a write that stops half-way.
#include "exchange.h"
#include "protocol/printer_commands.h"
#include "protocol/wire.h"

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

} // namespace

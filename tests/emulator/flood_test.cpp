// A far end that writes as fast as the pseudo-terminal takes and never reads:
// noise (STX bytes, every one the start of a frame the printer must NAK) and
// sound status requests. The emulator's memory stays within a few MB however
// long the flood lasts, and once the far end reads again a new request is
// answered within about a second, the tally accounting for every request.
#include "control_channel/tally.h"
#include "harness/clock.h"
#include "harness/emulator_process.h"
#include "harness/frames.h"
#include "harness/peak_memory.h"
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <ostream>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using harness::Clock;
using harness::EmulatorProcess;
using harness::peakMemoryKiB;
using harness::statusRequestFrame;

// How long each flood lasts: long enough for an unbounded queue to reach
// hundreds of MB on a pseudo-terminal.
constexpr auto kFloodTime = 4s;
// What the emulator may grow by under any flood, in KiB (0: not checked,
// in a sanitized build).
constexpr long kMaxGrowthKiB = FLOOD_GROWTH_BOUND_KIB;

::testing::AssertionResult grewWithinBound(long peak, long before) {
    if (kMaxGrowthKiB == 0 || peak - before < kMaxGrowthKiB) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "peak " << peak << " KiB, " << before << " KiB before the flood, bound "
           << kMaxGrowthKiB << " KiB more";
}
// How soon a new request is answered once the far end reads again.
constexpr auto kAnswerWithin = 1500ms;

int openLine(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Writes pattern over and over for kFloodTime, as much as the line takes,
// reading nothing.
void flood(int fd, const std::vector<std::uint8_t> &pattern) {
    std::vector<std::uint8_t> block;
    while (block.size() < 4096) {
        block.insert(block.end(), pattern.begin(), pattern.end());
    }
    const auto end = Clock::now() + kFloodTime;
    std::size_t at = 0;
    while (Clock::now() < end) {
        const ssize_t n = ::write(fd, block.data() + at, block.size() - at);
        if (n > 0) {
            at = (at + static_cast<std::size_t>(n)) % block.size();
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
}

// Reads from now on and sends a status request every 200 ms (the flood may
// have left a frame half read that swallows the first) until one of them is
// answered with a sound ACK; how long that took, or nothing within limit.
std::optional<Clock::duration> timeToAnswer(int fd, std::chrono::milliseconds limit) {
    const auto start = Clock::now();
    std::uint8_t tag = 0x61;
    std::vector<bool> asked(256, false);
    auto nextAsk = start;
    std::vector<std::uint8_t> tail; // what could be the start of a reply
    while (Clock::now() - start < limit) {
        if (Clock::now() >= nextAsk) {
            const auto frame = statusRequestFrame(tag);
            if (::write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size())) {
                asked[tag] = true;
                tag = static_cast<std::uint8_t>(tag == 0x7a ? 0x61 : tag + 1);
            }
            nextAsk += 200ms;
        }
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 20);
        std::uint8_t buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            continue;
        }
        tail.insert(tail.end(), buffer, buffer + n);
        for (std::size_t i = 0; i + 1 < tail.size(); ++i) {
            if (tail[i] == wire::kAck && asked[tail[i + 1]]) {
                return Clock::now() - start;
            }
        }
        tail.erase(tail.begin(), tail.end() - 1);
    }
    return std::nullopt;
}

struct Flood {
    const char *name;
    std::vector<std::uint8_t> pattern;
};

void PrintTo(const Flood &flood, std::ostream *out) {
    *out << flood.name;
}

class NeverReadingPeer : public testing::TestWithParam<Flood> {};

TEST_P(NeverReadingPeer, MemoryStaysBoundedAndANewRequestIsAnswered) {
    EmulatorProcess emulator;
    const int line = openLine(emulator.path());
    ASSERT_GE(line, 0);
    const long before = peakMemoryKiB(emulator.pid());
    ASSERT_GT(before, 0);

    flood(line, GetParam().pattern);
    const long during = peakMemoryKiB(emulator.pid());
    EXPECT_TRUE(grewWithinBound(during, before));

    const auto answered = timeToAnswer(
        line, std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerWithin + 10s));
    ASSERT_TRUE(answered.has_value()) << "no request answered within 11.5 s of reading";
    EXPECT_LT(*answered, kAnswerWithin)
        << std::chrono::duration_cast<std::chrono::milliseconds>(*answered).count()
        << " ms to the first answer";
    const long after = peakMemoryKiB(emulator.pid());
    EXPECT_TRUE(grewWithinBound(after, before));
    ::close(line);

    // Every request is accounted for: whatever the far end never took
    // counts as unwritten, a reply that went out behind a newer request as
    // late.
    const auto tally = emulator.stop();
    ASSERT_TRUE(tally.has_value());
    EXPECT_GT(tally->requests, 0u);
    EXPECT_EQ(tally->requests, tally->clean + tally->nak + tally->silent + tally->broken +
                                   tally->refusedTotal() + tally->unwritten + tally->late +
                                   tally->cutOff);
    std::printf("%s: peak memory %ld KiB (%ld KiB before the flood), answered %lld ms after "
                "reading again; %s\n",
                GetParam().name, after, before,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(*answered).count()),
                control::formatTally(*tally).c_str());
}

INSTANTIATE_TEST_SUITE_P(Floods, NeverReadingPeer,
                         testing::Values(Flood{"Noise", {wire::kStx}},
                                         Flood{"ShortestRefusedFrames",
                                               {wire::kStx, 0, 0, 0, 0xff, 0xff}},
                                         Flood{"StatusRequests", statusRequestFrame(0x41)}),
                         [](const testing::TestParamInfo<Flood> &test) { return test.param.name; });

} // namespace

// A lost network line comes back by itself: the real printer-link library in
// a run of status requests through Debian's ser2net (RFC 2217 and raw TCP)
// in front of the printer emulator's pseudo-terminal, ser2net stopped mid-run
// and started again on the same port while the port stays open. ser2net
// opens the tty only while a client is connected, so the emulator stays up
// and counts the whole run. (The emulator's own TCP port killed and started
// again is tested beside its listener's tests.)
#include "harness/clock.h"
#include "harness/emulator_process.h"
#include "harness/library_calls.h"
#include "harness/ser2net.h"
#include "kestrane.h"
#include "printer/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using namespace std::chrono_literals;
using harness::Clock;
using harness::EmulatorProcess;
using harness::Ser2net;
using harness::library::Blocks;
using harness::library::lastError;
using harness::library::send;

constexpr int kPort = 3;
// Both time-outs are 1 s: no request may take longer than the two together.
constexpr auto kRequestDeadline = 2s;

struct RecoveryCase {
    const char *name;
    Ser2net::Accepter accepter;
};

void PrintTo(const RecoveryCase &c, std::ostream *os) {
    *os << c.name;
}

class NetworkRecovery : public ::testing::TestWithParam<RecoveryCase> {
  protected:
    void SetUp() override {
        if (!Ser2net::installed()) {
            FAIL() << "ser2net is not installed (scripts/install-deps.sh --test)";
        }
    }
    void TearDown() override {
        UnInitializePort();
        ::unsetenv("KESTRANE_COM3");
    }
};

// One run, one open: answered, then ser2net away (each request fails at once
// with the lost line's text and why the connection failed), then back (every
// request answered again). What the emulator counted is exactly the answers
// the run got.
TEST_P(NetworkRecovery, RunOfStatusRequestsRecoversWhenSer2netComesBack) {
    EmulatorProcess emulator;
    Ser2net ser2net(emulator.path(), GetParam().accepter);
    const std::string url = ser2net.url();
    ::setenv("KESTRANE_COM3", url.c_str(), 1);
    ASSERT_EQ(iInitializePort(kPort, 19200, 1, 1), 0) << lastError().text << ser2net.log();

    constexpr int kBefore = 30, kAway = 30, kAfter = 40;
    const std::string lostText = "Linia portu COM3 (" + url +
                                 ") utracona, ponawiam po\xB3\xB9"
                                 "czenie: serwer odm\xF3wi\xB3 po\xB3\xB9"
                                 "czenia (po\xB3\xB9"
                                 "czenie odrzucone, errno 111)";
    int answered = 0;
    for (int i = 0; i < kBefore + kAway + kAfter; ++i) {
        SCOPED_TRACE(i);
        if (i == kBefore) {
            ser2net.stop();
        } else if (i == kBefore + kAway) {
            ASSERT_TRUE(ser2net.restart()) << ser2net.log();
        }
        Blocks blocks;
        const auto started = Clock::now();
        const int result = send(printer::kStatusRequest, blocks);
        EXPECT_LT(Clock::now() - started, kRequestDeadline);
        if (i < kBefore || i >= kBefore + kAway) {
            ASSERT_EQ(result, KESTRANE_OK) << lastError().text;
            EXPECT_EQ(blocks.answer[0], 0x20);
            EXPECT_EQ(lastError().number, 0);
            ++answered;
            continue;
        }
        // The request that finds the line gone fails as the line's failure;
        // each one after it tries the server once, and says so.
        ASSERT_EQ(result, KESTRANE_IO_ERROR);
        EXPECT_LT(Clock::now() - started, 1s); // refused at once, not timed out
        EXPECT_EQ(lastError().number, KESTRANE_IO_ERROR);
        if (i > kBefore) {
            EXPECT_EQ(lastError().text, lostText);
        }
    }
    const auto tally = emulator.tally();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->requests, unsigned(answered));
    EXPECT_EQ(tally->clean, unsigned(answered));
}

INSTANTIATE_TEST_SUITE_P(Ser2net, NetworkRecovery,
                         ::testing::Values(RecoveryCase{"rfc2217", Ser2net::Accepter::Rfc2217},
                                           RecoveryCase{"raw", Ser2net::Accepter::Raw}),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace

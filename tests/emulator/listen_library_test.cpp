// The real printer-link library on socket:// to the emulator's TCP port
// (--listen): every result as the emulator's tally counts it, with faults on
// and paced; bytes 0xFF and 0x0D as they are; a port another client holds;
// the emulator killed and started again on the same port, reached again
// without a new open.
#include "harness/emulator_process.h"
#include "harness/frames.h"
#include "harness/library_calls.h"
#include "harness/tally_check.h"
#include "harness/tcp_client.h"
#include "kestrane.h"
#include "printer/commands.h"
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using harness::EmulatorProcess;
using harness::TcpClient;
using harness::library::Blocks;
using harness::library::lastError;
using harness::library::send;
using harness::tally_check::runAgainstTally;
using harness::tally_check::TallyCase;
using harness::tally_check::TimeOuts;

constexpr int kPort = 2;

int openUrl(const std::string &url, int timeoutA = 1, int timeoutB = 1) {
    ::setenv("KESTRANE_COM2", url.c_str(), 1);
    return iInitializePort(kPort, 9600, timeoutA, timeoutB);
}

std::vector<std::string> listening(std::vector<std::string> options,
                                   const std::string &address = "127.0.0.1:0") {
    options.insert(options.begin(), {"--listen", address});
    return options;
}

class LibraryOnListen : public ::testing::Test {
  protected:
    void TearDown() override {
        UnInitializePort();
        ::unsetenv("KESTRANE_COM2");
    }
};

class LibraryTally : public LibraryOnListen, public ::testing::WithParamInterface<TallyCase> {};

// Status requests over the port: every result the library gives is what the
// emulator says it did with the request. Over 256 requests the rolling tag,
// and so the frames, take every byte value.
TEST_P(LibraryTally, ResultsMatchTheEmulatorsTally) {
    const TallyCase &c = GetParam();
    EmulatorProcess emulator(listening(c.options));
    ASSERT_EQ(openUrl(emulator.path()), 0) << lastError().text;
    const auto tally = runAgainstTally(emulator, c, TimeOuts::AnyUnanswered);
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->refusedTotal(), 0u);
    std::fprintf(stderr, "%s: %llu replies after noise\n", c.name,
                 static_cast<unsigned long long>(tally->garbage));
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, LibraryTally,
    ::testing::Values(TallyCase{"clean", {}, 600},
                      TallyCase{"faults",
                                {"--nak-rate", "0.2", "--corrupt-rate", "0.2", "--silent-rate",
                                 "0.02", "--garbage-rate", "0.3", "--seed", "7"},
                                300},
                      TallyCase{"paced", {"--baud", "19200", "--nak-rate", "0.1"}, 100}),
    [](const auto &test) { return std::string(test.param.name); });

// Parameter and answer bytes 0xFF and 0x0D go through as they are: VAT rates
// made of them, written and read back.
TEST_F(LibraryOnListen, BytesFFAnd0DPassBothWays) {
    EmulatorProcess emulator(listening({}));
    ASSERT_EQ(openUrl(emulator.path()), 0) << lastError().text;
    for (const std::array<unsigned char, 4> rates :
         {std::array<unsigned char, 4>{0xFF, 0x0D, 0xFF, 0xFF},
          std::array<unsigned char, 4>{0x0D, 0x0A, 0xFF, 0x00}}) {
        Blocks blocks;
        std::copy(rates.begin(), rates.end(), blocks.params.begin());
        ASSERT_EQ(send(printer::kWriteVatRates, blocks), KESTRANE_OK) << lastError().text;
        blocks.answer.fill(0);
        ASSERT_EQ(send(printer::kReadVatRates, blocks), KESTRANE_OK) << lastError().text;
        EXPECT_EQ((std::array<unsigned char, 4>{blocks.answer[0], blocks.answer[1],
                                                blocks.answer[2], blocks.answer[3]}),
                  rates);
    }
}

// While another client holds the port the library's requests fail as on a
// line that is gone (the busy line is noise to it), and the client goes on
// undisturbed; once it has left, the library's next request connects again
// by itself and is served.
TEST_F(LibraryOnListen, PortHeldByAnotherClient) {
    EmulatorProcess emulator(listening({}));
    auto holder = std::make_unique<TcpClient>(emulator.path());
    ASSERT_TRUE(holder->connected());
    ASSERT_TRUE(emulator.waitForReport(" connected"));

    ASSERT_EQ(openUrl(emulator.path()), 0) << lastError().text;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(harness::library::statusRequest(), KESTRANE_IO_ERROR) << i;
        EXPECT_NE(lastError().text.find(emulator.path()), std::string::npos) << lastError().text;
    }

    ASSERT_TRUE(holder->send(harness::statusRequestFrame(5)));
    const auto reply = harness::replyFrame(wire::kAck, 5, 0, {0x20});
    EXPECT_EQ(holder->receive(reply.size(), 5s), reply);
    holder.reset();
    ASSERT_TRUE(emulator.waitForReport(" left"));

    EXPECT_EQ(harness::library::statusByte(), 0x20) << lastError().text;
    UnInitializePort();
    const auto tally = emulator.tally();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->requests, 2u);
    EXPECT_EQ(tally->clean, 2u);
}

// The emulator killed under an open port: the next request is a line
// failure within its time-out, not a hang, and so is every request while
// nothing listens, each saying the line was lost. A new emulator takes the
// same port at once, and the library's requests are served there without a
// new open, each emulator counting its own.
TEST_F(LibraryOnListen, EmulatorKilledAndStartedAgainOnTheSamePort) {
    auto first = std::make_unique<EmulatorProcess>(listening({}));
    const std::string address = "127.0.0.1:" + std::to_string(first->port());
    ASSERT_EQ(openUrl(first->path()), 0) << lastError().text;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(harness::library::statusRequest(), KESTRANE_OK) << lastError().text;
    }
    first->killNow();
    EXPECT_EQ(harness::library::statusRequest(), KESTRANE_IO_ERROR);
    first.reset();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(harness::library::statusRequest(), KESTRANE_IO_ERROR) << i;
        EXPECT_NE(lastError().text.find("socket://" + address), std::string::npos)
            << lastError().text;
    }

    EmulatorProcess second(listening({}, address));
    ASSERT_EQ(second.path(), "socket://" + address);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(harness::library::statusRequest(), KESTRANE_OK) << i << ": " << lastError().text;
    }
    UnInitializePort();
    const auto tally = second.tally();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->requests, 10u);
    EXPECT_EQ(tally->clean, 10u);
}

} // namespace

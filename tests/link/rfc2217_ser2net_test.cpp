// The printer-link library on rfc2217:// lines through Debian's ser2net, an
// RFC 2217 server we did not write, in front of the printer emulator's
// pseudo-terminal: the speed asked for is set on the tty, every result
// matches the emulator's tally (faults on too), and frames holding 0xFF,
// CR, NUL and LF pass both ways intact.
#include "harness/emulator_process.h"
#include "harness/library_calls.h"
#include "harness/ser2net.h"
#include "harness/tally_check.h"
#include "kestrane.h"
#include "printer/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using harness::EmulatorProcess;
using harness::Ser2net;
using harness::library::Blocks;
using harness::library::lastError;
using harness::library::send;
using harness::tally_check::runAgainstTally;
using harness::tally_check::TallyCase;
using harness::tally_check::TimeOuts;

constexpr int kPort = 4;

int openUrl(const std::string &url, int baud) {
    ::setenv("KESTRANE_COM4", url.c_str(), 1);
    return iInitializePort(kPort, baud, 1, 1);
}

// The output speed the tty at path is set to now; 0 when it cannot be read.
speed_t ttySpeed(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    termios tio{};
    const speed_t speed = ::tcgetattr(fd, &tio) == 0 ? ::cfgetospeed(&tio) : 0;
    ::close(fd);
    return speed;
}

class Rfc2217Ser2net : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Ser2net::installed()) {
            FAIL() << "ser2net is not installed (scripts/install-deps.sh --test)";
        }
    }
    void TearDown() override {
        UnInitializePort();
        ::unsetenv("KESTRANE_COM4");
    }
};

// ser2net starts the tty at another speed than the one the library asks for;
// the speed read back on the tty is the one asked for.
TEST_F(Rfc2217Ser2net, SpeedAskedForIsSetOnTheTty) {
    struct Case {
        int baud;
        speed_t code;
        int serverStart;
    };
    for (const Case c : {Case{19200, B19200, 9600}, Case{9600, B9600, 19200}}) {
        SCOPED_TRACE(c.baud);
        EmulatorProcess emulator;
        Ser2net ser2net(emulator.path(), Ser2net::Accepter::Rfc2217, c.serverStart);
        ASSERT_EQ(openUrl(ser2net.url(), c.baud), 0) << lastError().text << "\n" << ser2net.log();
        EXPECT_EQ(harness::library::statusByte(), 0x20);
        EXPECT_EQ(ttySpeed(emulator.path()), c.code);
    }
}

class Rfc2217Tally : public Rfc2217Ser2net, public ::testing::WithParamInterface<TallyCase> {};

// Status requests: every result the library gives matches what the emulator
// says it did. Over 256 requests the rolling tag takes every byte value, so
// frames hold 0xFF (doubled on the way), 0x0D and 0x00 too.
TEST_P(Rfc2217Tally, ResultsMatchTheEmulatorsTally) {
    const TallyCase &c = GetParam();
    EmulatorProcess emulator(c.options);
    Ser2net ser2net(emulator.path(), Ser2net::Accepter::Rfc2217);
    ASSERT_EQ(openUrl(ser2net.url(), 19200), 0) << lastError().text;
    runAgainstTally(emulator, c, TimeOuts::Silent);
}

INSTANTIATE_TEST_SUITE_P(Emulator, Rfc2217Tally,
                         ::testing::Values(TallyCase{"clean", {}, 600},
                                           TallyCase{"faults",
                                                     {"--nak-rate", "0.2", "--corrupt-rate", "0.2",
                                                      "--silent-rate", "0.01", "--seed", "11"},
                                                     300}),
                         [](const auto &test) { return std::string(test.param.name); });

// Parameters holding 0xFF, CR NUL and LF reach the printer as they are, and
// an answer made of them comes back as it is: VAT rates written and read
// back, names with 0xFF (a letter in Windows-1250) on the control printout.
TEST_F(Rfc2217Ser2net, BytesFFAndCrNulPassBothWays) {
    EmulatorProcess emulator;
    Ser2net ser2net(emulator.path(), Ser2net::Accepter::Rfc2217);
    ASSERT_EQ(openUrl(ser2net.url(), 19200), 0) << lastError().text;
    int sent = 0;
    for (const std::array<unsigned char, 4> rates :
         {std::array<unsigned char, 4>{0xFF, 0xFF, 0xFF, 0xFF},
          std::array<unsigned char, 4>{0x0D, 0x00, 0x0A, 0xFF},
          std::array<unsigned char, 4>{0xFF, 0x0D, 0x0D, 0x00}}) {
        Blocks blocks;
        std::copy(rates.begin(), rates.end(), blocks.params.begin());
        ASSERT_EQ(send(printer::kWriteVatRates, blocks), KESTRANE_OK) << lastError().text;
        blocks.answer.fill(0x55);
        ASSERT_EQ(send(printer::kReadVatRates, blocks), KESTRANE_OK) << lastError().text;
        EXPECT_EQ((std::array<unsigned char, 4>{blocks.answer[0], blocks.answer[1],
                                                blocks.answer[2], blocks.answer[3]}),
                  rates);
        sent += 2;
    }

    Blocks names;
    names.params.fill(' ');
    const std::string texts[printer::names_block::kRecordCount] = {"Kawa \xFF\xFF", "\xFF",
                                                                   "Herbata\xFF"
                                                                   "czarna",
                                                                   "Ciastko", "\xFF\xFF\xFF\xFF"};
    for (std::size_t r = 0; r < printer::names_block::kRecordCount; ++r) {
        const std::size_t at = r * printer::names_block::kRecordSize;
        names.params[at + printer::names_block::kLead] = printer::names_block::kLeadByte;
        std::copy(texts[r].begin(), texts[r].end(),
                  names.params.begin() +
                      static_cast<std::ptrdiff_t>(at + printer::names_block::kText));
    }
    ASSERT_EQ(send(printer::kNamesDatabase, names), KESTRANE_OK) << lastError().text;
    Blocks printout;
    ASSERT_EQ(send(printer::kControlPrintout, printout), KESTRANE_OK) << lastError().text;
    sent += 2;
    // 0xFF is U+02D9 (dot above) in Windows-1250.
    EXPECT_TRUE(emulator.waitForPrintout("Kawa \u02D9\u02D9")) << emulator.printout();
    EXPECT_TRUE(emulator.waitForPrintout("Herbata\u02D9czarna")) << emulator.printout();
    EXPECT_TRUE(emulator.waitForPrintout("\u02D9\u02D9\u02D9\u02D9")) << emulator.printout();

    UnInitializePort();
    const auto tally = emulator.tally();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->requests, unsigned(sent));
    EXPECT_EQ(tally->clean, unsigned(sent));
}

} // namespace

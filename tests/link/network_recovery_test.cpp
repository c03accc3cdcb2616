// A lost network line comes back by itself: the real printer-link library in
// a run of status requests to the printer emulator behind a server that goes
// away mid-run and comes back on the same port, while the port stays open:
// Debian's ser2net (RFC 2217 and raw TCP) in front of the emulator's
// pseudo-terminal, stopped and started again (it opens the tty only while a
// client is connected, so the emulator stays up), and the emulator's own TCP
// port, the emulator killed and started again.
#include "harness/clock.h"
#include "harness/emulator_process.h"
#include "harness/library_calls.h"
#include "harness/ser2net.h"
#include "kestrane.h"
#include "protocol/printer_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

enum class Server { Ser2netRfc2217, Ser2netRaw, EmulatorListening };

// The printer behind a server that can be taken away and put back on the
// same port; what the emulators counted is summed over the emulators.
class PrinterBehindServer {
  public:
    explicit PrinterBehindServer(Server kind) : kind_(kind) {
        if (kind_ == Server::EmulatorListening) {
            emulator_ = std::make_unique<EmulatorProcess>(
                std::vector<std::string>{"--listen", "127.0.0.1:0"});
            address_ = "127.0.0.1:" + std::to_string(emulator_->port());
            return;
        }
        emulator_ = std::make_unique<EmulatorProcess>();
        ser2net_ = std::make_unique<Ser2net>(emulator_->path(), kind_ == Server::Ser2netRaw
                                                                    ? Ser2net::Accepter::Raw
                                                                    : Ser2net::Accepter::Rfc2217);
    }

    std::string url() const { return ser2net_ ? ser2net_->url() : emulator_->path(); }

    // ser2net ends (the emulator stays); the listening emulator is killed,
    // its tally read first.
    void takeAway() {
        if (ser2net_) {
            ser2net_->stop();
            return;
        }
        earlier_ = emulator_->tally();
        emulator_->killNow();
        emulator_.reset();
    }
    // Listens again on the same port; false when it does not.
    bool putBack() {
        if (ser2net_) {
            return ser2net_->restart();
        }
        emulator_ =
            std::make_unique<EmulatorProcess>(std::vector<std::string>{"--listen", address_});
        return emulator_->path() == "socket://" + address_;
    }
    // Requests and clean answers over every emulator of the run.
    std::optional<std::pair<unsigned, unsigned>> counted() {
        const auto now = emulator_->tally();
        if (!now || (kind_ == Server::EmulatorListening && !earlier_)) {
            return std::nullopt;
        }
        unsigned requests = now->requests, clean = now->clean;
        if (earlier_) {
            requests += earlier_->requests;
            clean += earlier_->clean;
        }
        return std::make_pair(requests, clean);
    }
    std::string log() const { return ser2net_ ? ser2net_->log() : ""; }

  private:
    Server kind_;
    std::unique_ptr<EmulatorProcess> emulator_;
    std::unique_ptr<Ser2net> ser2net_;
    std::string address_;
    std::optional<control::Tally> earlier_;
};

struct RecoveryCase {
    const char *name;
    Server server;
};

void PrintTo(const RecoveryCase &c, std::ostream *os) {
    *os << c.name;
}

class NetworkRecovery : public ::testing::TestWithParam<RecoveryCase> {
  protected:
    void SetUp() override {
        if (GetParam().server != Server::EmulatorListening && !Ser2net::installed()) {
            FAIL() << "ser2net is not installed (scripts/install-deps.sh --test)";
        }
    }
    void TearDown() override {
        UnInitializePort();
        ::unsetenv("KESTRANE_COM3");
    }
};

// One run, one open: answered, then the server away (each request fails at
// once with the lost line's text and why the connection failed), then back
// (every request answered again). What the emulators counted is exactly the
// answers the run got.
TEST_P(NetworkRecovery, RunOfStatusRequestsRecoversWhenTheServerComesBack) {
    PrinterBehindServer printer(GetParam().server);
    const std::string url = printer.url();
    ::setenv("KESTRANE_COM3", url.c_str(), 1);
    ASSERT_EQ(iInitializePort(kPort, 19200, 1, 1), 0) << lastError().text << printer.log();

    constexpr int kBefore = 30, kAway = 30, kAfter = 40;
    const std::string lostText = "Linia portu COM3 (" + url +
                                 ") utracona, ponawiam po\xB3\xB9"
                                 "czenie: serwer odm\xF3wi\xB3 po\xB3\xB9"
                                 "czenia (Connection refused)";
    int answered = 0;
    for (int i = 0; i < kBefore + kAway + kAfter; ++i) {
        SCOPED_TRACE(i);
        if (i == kBefore) {
            printer.takeAway();
        } else if (i == kBefore + kAway) {
            ASSERT_TRUE(printer.putBack()) << printer.log();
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
    const auto counted = printer.counted();
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->first, unsigned(answered));
    EXPECT_EQ(counted->second, unsigned(answered));
}

INSTANTIATE_TEST_SUITE_P(Servers, NetworkRecovery,
                         ::testing::Values(RecoveryCase{"ser2net_rfc2217", Server::Ser2netRfc2217},
                                           RecoveryCase{"ser2net_raw", Server::Ser2netRaw},
                                           RecoveryCase{"emulator_listening",
                                                        Server::EmulatorListening}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

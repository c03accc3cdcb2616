// The printer-link library on lines over TCP (socket://), over real loopback
// sockets: Debian's ser2net in front of the printer emulator, and scripted
// servers where a test must choose exact bytes or misbehave on purpose.
#include "harness/emulator_process.h"
#include "harness/frames.h"
#include "harness/library_calls.h"
#include "harness/scripted_server.h"
#include "harness/ser2net.h"
#include "harness/tally_check.h"
#include "kestrane.h"
#include "printer/commands.h"
#include "wire/frame.h"
#include "wire/request_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using harness::EmulatorProcess;
using harness::ScriptedServer;
using harness::Ser2net;
using harness::library::Blocks;
using harness::library::LastError;
using harness::library::lastError;
using harness::library::send;
using harness::tally_check::runAgainstTally;
using harness::tally_check::TallyCase;
using harness::tally_check::TimeOuts;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 3; // the port the tests point at their lines

int openUrl(const std::string &url, int timeoutA = 1, int timeoutB = 1) {
    ::setenv("KESTRANE_COM3", url.c_str(), 1);
    return iInitializePort(kPort, 9600, timeoutA, timeoutB);
}

// Reads from fd until a whole request frame is in; its tag, or -1 when the
// client went or the server is ending.
int readRequest(int fd, const std::atomic<bool> &stopping) {
    wire::RequestDecoder decoder;
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        std::uint8_t byte = 0;
        if (::recv(fd, &byte, 1, 0) != 1) {
            return -1;
        }
        if (decoder.push(byte) == wire::RequestDecoder::Status::Complete) {
            return decoder.tag();
        }
    }
    return -1;
}

// Waits until the client closes the connection (or the server ends).
void waitForClose(int fd, const std::atomic<bool> &stopping) {
    std::uint8_t scratch[256];
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && ::recv(fd, scratch, sizeof scratch, 0) <= 0) {
            return;
        }
    }
}

void sendAll(int fd, const std::vector<std::uint8_t> &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> statusReply(int tag, std::uint8_t status) {
    return harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(tag), 0, {status});
}

class NetworkLine : public ::testing::Test {
  protected:
    void TearDown() override {
        UnInitializePort();
        ::unsetenv("KESTRANE_COM3");
    }
};

// ---- port names ----------------------------------------------------------

// Every name is read before anything connects: a bad one fails with number 9
// and says what is wrong, and the server sees no connection; a good one opens.
TEST_F(NetworkLine, PortNamesAreCheckedBeforeAnythingConnects) {
    ScriptedServer server(waitForClose);
    ASSERT_TRUE(server.listening());
    ScriptedServer server6(waitForClose, AF_INET6);
    const std::string port = std::to_string(server.port());

    struct Case {
        std::string name;
        int number;
        std::string textPart; // Windows-1250
    };
    const std::vector<Case> cases = {
        {"socket://127.0.0.1:" + port, 0, ""},
        {"socket://localhost:" + port, 0, ""},
        {"SOCKET://LocalHost:" + port, 0, ""},
        {"socket://127.0.0.1:000" + port, 0, ""},
        {"tcp://127.0.0.1:" + port, KESTRANE_OPEN_BAD_ADDRESS,
         ": niepoprawny adres: nieznany rodzaj adresu \"tcp://\" (dozwolone socket://HOST:PORT i "
         "rfc2217://HOST:PORT)"},
        {"telnet://127.0.0.1:" + port, KESTRANE_OPEN_BAD_ADDRESS, "\"telnet://\""},
        {"socket://", KESTRANE_OPEN_BAD_ADDRESS, "brak adresu hosta"},
        {"socket://127.0.0.1", KESTRANE_OPEN_BAD_ADDRESS, "brak numeru portu TCP"},
        {"socket://127.0.0.1:", KESTRANE_OPEN_BAD_ADDRESS, "niepoprawny numer portu TCP \"\""},
        {"socket://127.0.0.1:0", KESTRANE_OPEN_BAD_ADDRESS,
         "numer portu TCP \"0\" poza zakresem (dozwolone od 1 do 65535)"},
        {"socket://127.0.0.1:65536", KESTRANE_OPEN_BAD_ADDRESS, "\"65536\" poza zakresem"},
        {"socket://127.0.0.1:99999999999999999999", KESTRANE_OPEN_BAD_ADDRESS, "poza zakresem"},
        {"socket://127.0.0.1:-1", KESTRANE_OPEN_BAD_ADDRESS, "niepoprawny numer portu TCP \"-1\""},
        {"socket://127.0.0.1:" + port + "/x", KESTRANE_OPEN_BAD_ADDRESS,
         "niepoprawny numer portu TCP"},
        {"socket://127.0.0.1:" + port + "?logging", KESTRANE_OPEN_BAD_ADDRESS,
         "opcje po \"?\" nie s\xB9 obs\xB3ugiwane: \"?logging\""},
        {"socket://printer.example:" + port, KESTRANE_OPEN_BAD_ADDRESS,
         "host \"printer.example\" nie jest adresem numerycznym ani localhost (nazwy nie s\xB9 "
         "t\xB3umaczone na adresy"},
        {"socket://127.1:" + port, KESTRANE_OPEN_BAD_ADDRESS, "host \"127.1\" nie jest"},
        {"socket://127.0.0.01:" + port, KESTRANE_OPEN_BAD_ADDRESS, "nie jest adresem numerycznym"},
        {"socket://256.0.0.1:" + port, KESTRANE_OPEN_BAD_ADDRESS, "nie jest adresem numerycznym"},
        {"socket://::1:" + port, KESTRANE_OPEN_BAD_ADDRESS,
         "adres IPv6 trzeba poda\xE6 w nawiasach, np. [::1]:4001"},
        {"socket://[::1:" + port, KESTRANE_OPEN_BAD_ADDRESS, "brak \"]\" po adresie IPv6"},
        {"socket://[::g]:" + port, KESTRANE_OPEN_BAD_ADDRESS, "niepoprawny adres IPv6 \"[::g]\""},
        {"socket://[127.0.0.1]:" + port, KESTRANE_OPEN_BAD_ADDRESS, "niepoprawny adres IPv6"},
    };
    int goodOpens = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openUrl(c.name), c.number);
        const LastError error = lastError();
        EXPECT_EQ(error.number, c.number);
        if (c.number == 0) {
            ++goodOpens;
            EXPECT_EQ(error.text, "");
        } else {
            EXPECT_EQ(error.text.rfind("Port COM3 (" + c.name + ")", 0), 0u) << error.text;
            EXPECT_NE(error.text.find(c.textPart), std::string::npos) << error.text;
            Blocks blocks; // nothing is open after a failed open
            EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_PORT_NOT_OPEN);
        }
        UnInitializePort();
    }
    // Only the good names reached the server (it takes one connection at a
    // time: each is accepted after the one before has closed).
    const auto deadline = Clock::now() + 5s;
    while (server.accepted() < goodOpens && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.accepted(), goodOpens);

    if (server6.listening()) { // a machine with IPv6 on its loopback
        EXPECT_EQ(openUrl("socket://[::1]:" + std::to_string(server6.port())), 0)
            << lastError().text;
        UnInitializePort();
        // localhost: 127.0.0.1 refuses (nothing listens there on this port),
        // so ::1 is tried.
        EXPECT_EQ(openUrl("socket://localhost:" + std::to_string(server6.port())), 0)
            << lastError().text;
        UnInitializePort();
        const auto until = Clock::now() + 5s;
        while (server6.accepted() < 2 && Clock::now() < until) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(server6.accepted(), 2);
    }
}

// ---- refused, unreachable and silent servers -----------------------------

// A closed port refuses at once: number 10, naming the address and the reason.
TEST_F(NetworkLine, ClosedPortIsRefusedAtOnce) {
    std::uint16_t closedPort = 0;
    {
        ScriptedServer gone(waitForClose);
        closedPort = gone.port();
    } // nobody listens there any more
    const std::string url = "socket://127.0.0.1:" + std::to_string(closedPort);
    const auto started = Clock::now();
    EXPECT_EQ(openUrl(url, 10, 10), KESTRANE_OPEN_REFUSED);
    EXPECT_LT(Clock::now() - started, 2s);
    const LastError error = lastError();
    EXPECT_EQ(error.number, KESTRANE_OPEN_REFUSED);
    EXPECT_EQ(error.text, "Port COM3 (" + url +
                              "): serwer odm\xF3wi\xB3 po\xB3\xB9"
                              "czenia (po\xB3\xB9"
                              "czenie odrzucone, errno 111)");
}

// No way to the server at all: a network namespace of the test's own whose
// loopback is down, so that no packet goes anywhere. Number 11.
TEST_F(NetworkLine, ServerWithNoWayThereIsUnreachable) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        // A user namespace lets an ordinary user make the network namespace.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWNET) != 0) {
            ::_exit(3);
        }
        const int result = openUrl("socket://127.0.0.1:4001", 2, 2);
        const LastError error = lastError();
        const std::string line = std::to_string(result) + " " + error.text;
        (void)!::write(report[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string line;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "this system lets the test make no network namespace";
    }
    EXPECT_EQ(line, std::to_string(KESTRANE_OPEN_UNREACHABLE) +
                        " Port COM3 (socket://127.0.0.1:4001): serwer nieosi\xB9galny lub nie "
                        "odpowiada (sie\xE6 nieosi\xB9galna, errno 101)");
}

// A server that takes the connection and never answers: every request is a
// receive time-out within its time-out, never a hang, also when the server
// reads nothing at all (its buffers fill up) and with time-outs of 0.
TEST_F(NetworkLine, SilentServerGivesReceiveTimeouts) {
    for (const bool reads : {true, false}) {
        SCOPED_TRACE(reads ? "reads and drops" : "never reads");
        ScriptedServer server([reads](int fd, const std::atomic<bool> &stopping) {
            if (reads) {
                waitForClose(fd, stopping);
                return;
            }
            while (!stopping) {
                std::this_thread::sleep_for(10ms);
            }
        });
        ASSERT_EQ(openUrl(server.url(), 1, 1), 0) << lastError().text;
        Blocks blocks;
        for (int i = 0; i < 3; ++i) {
            const auto started = Clock::now();
            EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_RECEIVE_TIMEOUT);
            const auto took = Clock::now() - started;
            EXPECT_GE(took, 1s);
            EXPECT_LT(took, 2s);
        }
        EXPECT_NE(lastError().text.find("Przekroczony czas oczekiwania na odpowied\x9F (1 s)"),
                  std::string::npos)
            << lastError().text;
        // Requests far beyond what the socket's buffers hold: once they are
        // full, writing times out (20) within TimeoutA; nothing waits longer.
        ASSERT_EQ(openUrl(server.url(), 0, 0), 0) << lastError().text;
        blocks.params.fill(0xFF);
        bool transmitTimedOut = false;
        for (int i = 0; i < (reads ? 1000 : 100000) && !transmitTimedOut; ++i) {
            const auto started = Clock::now();
            const int result = send(printer::kNamesDatabase, blocks);
            EXPECT_LT(Clock::now() - started, 500ms);
            ASSERT_TRUE(result == KESTRANE_RECEIVE_TIMEOUT || result == KESTRANE_TRANSMIT_TIMEOUT)
                << result;
            transmitTimedOut = result == KESTRANE_TRANSMIT_TIMEOUT;
        }
        if (!reads) {
            EXPECT_TRUE(transmitTimedOut);
        }
        UnInitializePort();
    }
}

// ---- servers that close, split or bundle their replies -------------------

// A server that closes the connection after every request, unanswered: that
// request and each one after it fail with the line-failure result 28.
TEST_F(NetworkLine, ServerThatClosesAfterEveryRequestGivesLineFailures) {
    ScriptedServer server(
        [](int fd, const std::atomic<bool> &stopping) { readRequest(fd, stopping); });
    ASSERT_EQ(openUrl(server.url(), 2, 2), 0);
    Blocks blocks;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto started = Clock::now();
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_IO_ERROR);
        EXPECT_LT(Clock::now() - started, 1500ms); // seen at once, not after the time-out
        const LastError error = lastError();
        EXPECT_EQ(error.number, KESTRANE_IO_ERROR);
        EXPECT_EQ(error.text.rfind("B\xB3\xB9"
                                   "d linii na porcie COM3 (" +
                                       server.url() + ")",
                                   0),
                  0u)
            << error.text;
    }
    // A later open connects anew.
    ASSERT_EQ(openUrl(server.url(), 2, 2), 0);
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_IO_ERROR);
}

// Replies that arrive one byte per segment, two replies in one segment (a
// stale one before the right one, or the right one with a stray one after
// it), and a stray reply that comes after the right one was read, which the
// next request must drop rather than take for its own (it carries that
// request's tag).
TEST_F(NetworkLine, RepliesInPiecesOrBundledAreTakenWhole) {
    std::atomic<int> straysSent = 0;
    struct Case {
        const char *name;
        std::function<void(int fd, int tag)> answer;
        bool waitForStray;
    };
    const Case cases[] = {
        {"one byte at a time",
         [](int fd, int tag) {
             for (std::uint8_t byte : statusReply(tag, 0x20)) {
                 sendAll(fd, {byte});
                 std::this_thread::sleep_for(2ms);
             }
         },
         false},
        {"stale reply first in the same segment",
         [](int fd, int tag) {
             std::vector<std::uint8_t> both = statusReply(tag - 1, 0x55);
             const std::vector<std::uint8_t> right = statusReply(tag, 0x20);
             both.insert(both.end(), right.begin(), right.end());
             sendAll(fd, both);
         },
         false},
        {"stray reply after it in the same segment",
         [](int fd, int tag) {
             std::vector<std::uint8_t> both = statusReply(tag, 0x20);
             const std::vector<std::uint8_t> stray = statusReply(tag + 1, 0x55);
             both.insert(both.end(), stray.begin(), stray.end());
             sendAll(fd, both);
         },
         false},
        {"stray reply after it, later",
         [&straysSent](int fd, int tag) {
             sendAll(fd, statusReply(tag, 0x20));
             std::this_thread::sleep_for(20ms);
             sendAll(fd, statusReply(tag + 1, 0x55));
             ++straysSent;
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        straysSent = 0;
        ScriptedServer server([&c](int fd, const std::atomic<bool> &stopping) {
            for (int tag; (tag = readRequest(fd, stopping)) >= 0;) {
                c.answer(fd, tag);
            }
        });
        ASSERT_EQ(openUrl(server.url(), 1, 1), 0);
        for (int i = 0; i < 20; ++i) {
            Blocks blocks;
            ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK)
                << i << ": " << lastError().text;
            EXPECT_EQ(blocks.answer[0], 0x20) << i;
            if (c.waitForStray) {
                const auto deadline = Clock::now() + 5s;
                while (straysSent <= i && Clock::now() < deadline) {
                    std::this_thread::sleep_for(1ms);
                }
                std::this_thread::sleep_for(5ms); // on its way through loopback
            }
        }
        UnInitializePort();
    }
}

// ---- through ser2net, in front of the emulator ---------------------------

class Ser2netLine : public NetworkLine {
  protected:
    void SetUp() override {
        if (!Ser2net::installed()) {
            FAIL() << "ser2net is not installed (scripts/install-deps.sh --test)";
        }
    }
};

class Ser2netTally : public Ser2netLine, public ::testing::WithParamInterface<TallyCase> {};

// Status requests through ser2net's raw accepter: every result the library
// gives matches what the emulator says it did with the request. Over 256
// requests the rolling tag, and so the frames, take every byte value,
// 0xFF and 0x0D among them.
TEST_P(Ser2netTally, ResultsMatchTheEmulatorsTally) {
    const TallyCase &c = GetParam();
    EmulatorProcess emulator(c.options);
    Ser2net ser2net(emulator.path(), Ser2net::Accepter::Raw);
    ASSERT_EQ(openUrl(ser2net.url(), 1, 1), 0) << lastError().text;
    runAgainstTally(emulator, c, TimeOuts::Silent);
}

INSTANTIATE_TEST_SUITE_P(Emulator, Ser2netTally,
                         ::testing::Values(TallyCase{"clean", {}, 600},
                                           TallyCase{"faults",
                                                     {"--nak-rate", "0.2", "--corrupt-rate", "0.2",
                                                      "--silent-rate", "0.01", "--seed", "7"},
                                                     300}),
                         [](const auto &test) { return std::string(test.param.name); });

// Parameter and answer bytes 0xFF and 0x0D go through as they are: VAT
// rates made of them, written and read back.
TEST_F(Ser2netLine, BytesFFAnd0DPassBothWays) {
    EmulatorProcess emulator;
    Ser2net ser2net(emulator.path(), Ser2net::Accepter::Raw);
    ASSERT_EQ(openUrl(ser2net.url(), 1, 1), 0) << lastError().text;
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

// ser2net ended under an open line: the next request is a line failure (28),
// at once, not a time-out.
TEST_F(Ser2netLine, ServerThatGoesAwayIsALineFailure) {
    EmulatorProcess emulator;
    Ser2net ser2net(emulator.path(), Ser2net::Accepter::Raw);
    ASSERT_EQ(openUrl(ser2net.url(), 3, 3), 0) << lastError().text;
    Blocks blocks;
    ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    ser2net.stop();
    const auto started = Clock::now();
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_IO_ERROR);
    EXPECT_LT(Clock::now() - started, 2s);
    EXPECT_EQ(openUrl(ser2net.url(), 1, 1), KESTRANE_OPEN_REFUSED);
}

// ser2net stopped mid-run and started again on the same port: while it is
// away, each request fails at once with the lost line's text and the reason
// (the refused connection); once it is back, the next request connects again
// and is answered, with no new open.
TEST_F(Ser2netLine, RunRecoversWhenSer2netComesBack) {
    EmulatorProcess emulator;
    Ser2net ser2net(emulator.path(), Ser2net::Accepter::Raw);
    ASSERT_EQ(openUrl(ser2net.url(), 1, 1), 0) << lastError().text;
    Blocks blocks;
    ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    ser2net.stop();
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_IO_ERROR);
    for (int i = 0; i < 3; ++i) {
        const auto started = Clock::now();
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_IO_ERROR);
        EXPECT_LT(Clock::now() - started, 1s);
        EXPECT_EQ(lastError().text, "Linia portu COM3 (" + ser2net.url() +
                                        ") utracona, ponawiam po\xB3\xB9"
                                        "czenie: serwer odm\xF3wi\xB3 po\xB3\xB9"
                                        "czenia (po\xB3\xB9"
                                        "czenie odrzucone, errno 111)");
    }
    ASSERT_TRUE(ser2net.restart()) << ser2net.log();
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK) << lastError().text;
    EXPECT_EQ(blocks.answer[0], 0x20);
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
}

} // namespace

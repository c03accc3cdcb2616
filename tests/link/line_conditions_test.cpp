// The library and the emulator under the conditions of a real line: an
// ordinary user, a second program on the port, a holder killed outright,
// bytes that arrive one at a time or never stop arriving, a far end that
// ends while it has replies queued.
#include "emulator/printer_model.h"
#include "harness/as_user.h"
#include "harness/child_program.h"
#include "harness/clock.h"
#include "harness/emulator_process.h"
#include "harness/frames.h"
#include "harness/library_calls.h"
#include "harness/scripted_line.h"
#include "kestrane.h"
#include "printer/commands.h"
#include "printer/errors.h"
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using harness::ChildProgram;
using harness::Clock;
using harness::EmulatorProcess;
using harness::ScriptedLine;
using harness::statusRequestFrame;
using harness::library::lastErrorText;
using harness::library::openOn;
using harness::library::statusRequest;

// What asOrdinaryUser returns, after this prefix, when nobody cannot run the
// emulator: the build tree lies where only root may go (a checkout under
// /root). The test command's ordinary-user stage runs these tests again as an
// ordinary user from a tree that user can read.
constexpr std::string_view kEmulatorUnreachable = "unreachable for nobody: ";

// Runs body as an ordinary user: in a child that drops root for nobody
// without any group when the test runs as root, in-process otherwise. body
// returns what went wrong, empty when nothing did.
std::string asOrdinaryUser(const std::function<std::string()> &body) {
    if (::geteuid() != 0) {
        return body();
    }
    const passwd *nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        return "no user nobody";
    }
    const harness::UserRun run =
        harness::runAsUser(nobody->pw_uid, nobody->pw_gid, [&body]() -> std::string {
            if (::access(PRINTER_EMULATOR_PATH, X_OK) != 0) {
                return std::string(kEmulatorUnreachable) + PRINTER_EMULATOR_PATH;
            }
            return body();
        });
    if (run.child < 0) {
        return "no child";
    }
    if (!run.becameUser()) {
        return "cannot become nobody";
    }
    if (!run.completed()) {
        return run.report + " (child status " + std::to_string(run.status) + ")";
    }
    return run.report;
}

class LineConditions : public ::testing::Test {
  protected:
    void TearDown() override {
        UnInitializePort();
        ::unsetenv("KESTRANE_COM1");
    }
};

// ---- one program on the port, for an ordinary user too --------------------

TEST_F(LineConditions, OrdinaryUserOpensClosesAndReopensTenTimes) {
    const std::string failure = asOrdinaryUser([] {
        EmulatorProcess emulator;
        for (int round = 1; round <= 10; ++round) {
            const auto started = Clock::now();
            if (const int opened = openOn(emulator.path()); opened != 0) {
                return "open " + std::to_string(round) + " gave " + std::to_string(opened) + ": " +
                       lastErrorText();
            }
            if (const int result = statusRequest(); result != KESTRANE_OK) {
                return "status request " + std::to_string(round) + " gave " +
                       std::to_string(result);
            }
            UnInitializePort();
            std::fprintf(stderr, "round %d: open, status request, close in %.2f ms\n", round,
                         std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        }
        return std::string();
    });
    if (failure.starts_with(kEmulatorUnreachable)) {
        GTEST_SKIP() << failure;
    }
    EXPECT_EQ(failure, "");
}

// A second program is refused while the first holds the port, and the port is
// free again once the first is killed outright (SIGKILL: no close of its own).
TEST_F(LineConditions, SecondProgramRefusedAndPortFreeAfterTheHolderIsKilled) {
    const std::string failure = asOrdinaryUser([] {
        EmulatorProcess emulator;
        // The first program: a process of its own that opens the port and
        // keeps it, and says so on its standard output.
        const ChildProgram first(TRACE_SESSION_PATH, {"open:2:9600:1:1", "hold"},
                                 {{"KESTRANE_COM2", emulator.path()}});
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            return std::string("pipe");
        }
        const pid_t holder = first.start({.output = ready[1]});
        ::close(ready[1]);
        std::string said;
        for (char c = 0; ::read(ready[0], &c, 1) == 1 && c != '\n';) {
            said += c;
        }
        std::string problem;
        if (!said.starts_with("open:2:9600:1:1 result=0 ")) {
            problem = "the first program could not open the port: " + said;
        } else if (const int second = openOn(emulator.path()); second != KESTRANE_OPEN_IN_USE) {
            problem = "the second program got " + std::to_string(second);
        } else if (lastErrorText().find("zaj\xEAty przez inny program") == std::string::npos) {
            problem = "in-use text: " + lastErrorText();
        }
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        const auto started = Clock::now();
        if (problem.empty()) {
            if (const int again = openOn(emulator.path()); again != 0) {
                problem = "after the kill the open gave " + std::to_string(again) + ": " +
                          lastErrorText();
            } else if (statusRequest() != KESTRANE_OK) {
                problem = "no status after the kill";
            }
            std::fprintf(stderr, "open and status request after the holder's SIGKILL: %.2f ms\n",
                         std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        }
        ::close(ready[0]);
        return problem;
    });
    if (failure.starts_with(kEmulatorUnreachable)) {
        GTEST_SKIP() << failure;
    }
    EXPECT_EQ(failure, "");
}

// ---- the emulator on a tty of its own -------------------------------------

// Runs the emulator on --device path; returns its exit status and stderr.
std::pair<int, std::string> emulatorOnDevice(const std::string &path) {
    // An emulator that took the device would run on: end it after a while.
    const std::string command = "timeout 5 " + std::string(PRINTER_EMULATOR_PATH) + " --device " +
                                path + " 2>&1 >/dev/null";
    FILE *pipe = ::popen(command.c_str(), "r");
    std::string output;
    std::array<char, 256> chunk;
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
        output += chunk.data();
    }
    return {::pclose(pipe), output};
}

TEST_F(LineConditions, EmulatorRefusesADeviceTheLibraryHolds) {
    ScriptedLine line;
    ASSERT_EQ(openOn(line.slavePath()), 0);
    const auto [status, output] = emulatorOnDevice(line.slavePath());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_EQ(output, "printer-emulator: " + line.slavePath() +
                          ": the port is in use by another program\n");
}

TEST_F(LineConditions, LibraryRefusesTheDeviceTheEmulatorHolds) {
    ScriptedLine line;
    EmulatorProcess emulator({"--device", line.slavePath()});
    EXPECT_EQ(openOn(line.slavePath()), KESTRANE_OPEN_IN_USE);
    EXPECT_NE(lastErrorText().find("zaj\xEAty przez inny program"), std::string::npos)
        << lastErrorText();
}

// SIGTERM ends the emulator at once with replies still waiting for their
// delay; those replies were never written, and its tally says so.
TEST_F(LineConditions, EmulatorEndsAtOnceWithRepliesQueued) {
    EmulatorProcess emulator({"--delay", "8000"});
    ASSERT_EQ(openOn(emulator.path(), 1, 0), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(statusRequest(), KESTRANE_RECEIVE_TIMEOUT);
    }
    std::this_thread::sleep_for(100ms); // the last request is read
    const auto started = Clock::now();
    const auto tally = emulator.stop();
    const auto took = Clock::now() - started;
    std::fprintf(stderr, "SIGTERM to exit with 3 replies queued: %.1f ms\n",
                 std::chrono::duration<double, std::milli>(took).count());
    EXPECT_LT(took, 1s);
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->requests, 3U);
    EXPECT_EQ(tally->unwritten, 3U);
    EXPECT_EQ(tally->clean, 0U);
}

// ---- requests in pieces ---------------------------------------------------

// The far end of the emulator's line, played by the test byte by byte.
class RawLine {
  public:
    explicit RawLine(const std::string &path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~RawLine() { ::close(fd_); }
    RawLine(const RawLine &) = delete;
    RawLine &operator=(const RawLine &) = delete;

    // False when the line is gone (the emulator ended).
    [[nodiscard]] bool writeByte(std::uint8_t byte) const {
        for (;;) {
            const ssize_t n = ::write(fd_, &byte, 1);
            if (n == 1) {
                return true;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            }
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
    // Reads the bytes of one whole reply frame; empty when none came in time.
    std::vector<std::uint8_t> readReply(std::chrono::milliseconds limit = 3s) const {
        std::vector<std::uint8_t> bytes;
        const auto deadline = Clock::now() + limit;
        std::size_t want = wire::kReplyHeaderSize;
        while (bytes.size() < want && Clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            std::uint8_t byte = 0;
            if (::read(fd_, &byte, 1) == 1) {
                bytes.push_back(byte);
            }
            if (bytes.size() == wire::kReplyHeaderSize) {
                want = wire::kReplyHeaderSize + (bytes[3] | bytes[4] << 8) + wire::kTrailerSize;
            }
        }
        return bytes.size() == want ? bytes : std::vector<std::uint8_t>{};
    }

  private:
    int fd_;
};

TEST_F(LineConditions, EmulatorAnswersRequestsDeliveredByteByByte) {
    EmulatorProcess emulator;
    RawLine line(emulator.path());
    constexpr int kRequests = 1000;
    int answered = 0;
    const auto started = Clock::now();
    for (int i = 0; i < kRequests; ++i) {
        const auto tag = static_cast<std::uint8_t>(i);
        for (std::uint8_t byte : statusRequestFrame(tag)) {
            ASSERT_TRUE(line.writeByte(byte)) << "request " << i;
        }
        const auto reply = line.readReply();
        if (reply.size() < 2 || reply[0] != wire::kAck || reply[1] != tag) {
            break;
        }
        ++answered;
    }
    std::fprintf(stderr, "%d requests byte by byte: %.0f ms\n", kRequests,
                 std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    EXPECT_EQ(answered, kRequests);
    const auto tally = emulator.tally();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->clean, unsigned(kRequests));
}

// Gaps just under the emulator's quiet time (1 s) keep the request whole.
TEST_F(LineConditions, EmulatorWaitsOutGapsUnderItsQuietTime) {
    EmulatorProcess emulator;
    RawLine line(emulator.path());
    for (std::uint8_t byte : statusRequestFrame(0x42)) {
        ASSERT_TRUE(line.writeByte(byte));
        std::this_thread::sleep_for(850ms);
    }
    const auto reply = line.readReply();
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[1], 0x42);
}

// A request cut off in the middle is dropped after the quiet time, counted
// as cut off, and the next one is answered.
TEST_F(LineConditions, EmulatorDropsARequestCutOffAndAnswersTheNext) {
    EmulatorProcess emulator;
    RawLine line(emulator.path());
    const auto cut = statusRequestFrame(0x10);
    for (std::size_t i = 0; i < cut.size() / 2; ++i) {
        ASSERT_TRUE(line.writeByte(cut[i]));
    }
    std::this_thread::sleep_for(1300ms);
    for (std::uint8_t byte : statusRequestFrame(0x11)) {
        ASSERT_TRUE(line.writeByte(byte));
    }
    const auto reply = line.readReply();
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[1], 0x11);
    const auto tally = emulator.tally();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->cutOff, 1U);
    EXPECT_EQ(tally->clean, 1U);
    EXPECT_EQ(tally->requests, 2U);
}

// ---- deadlines that hold --------------------------------------------------

// Whatever keeps arriving, the wait for a reply ends at TimeoutB.
TEST_F(LineConditions, ReceiveTimeoutHoldsUnderAFlood) {
    struct Case {
        const char *name;
        std::function<std::vector<std::uint8_t>(int tag)> flood;
    };
    const Case cases[] = {
        {"noise", [](int) { return std::vector<std::uint8_t>(64, 0x41); }},
        {"replies with another tag",
         [](int tag) {
             return harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(tag + 1), 0, {0x20});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLine line;
        ASSERT_EQ(openOn(line.slavePath(), 1, 1), 0);
        std::atomic<bool> stop = false;
        std::thread peer([&] {
            const int tag = line.readRequestTag();
            std::vector<std::uint8_t> bytes;
            while (bytes.size() < 4096) {
                const auto piece = c.flood(tag);
                bytes.insert(bytes.end(), piece.begin(), piece.end());
            }
            // The line is never empty: the reader is slower than the flood,
            // which lasts far longer than TimeoutB.
            const auto until = Clock::now() + 4s;
            std::size_t at = 0;
            while (!stop && Clock::now() < until) {
                const ssize_t n = ::write(line.master(), bytes.data() + at, bytes.size() - at);
                if (n > 0) {
                    at = (at + static_cast<std::size_t>(n)) % bytes.size();
                } else {
                    std::this_thread::sleep_for(100us);
                }
            }
        });
        const auto started = Clock::now();
        const int result = statusRequest();
        const auto took = Clock::now() - started;
        stop = true;
        peer.join();
        std::fprintf(stderr, "%s flood, TimeoutB 1: RSSequence %.1f ms\n", c.name,
                     std::chrono::duration<double, std::milli>(took).count());
        EXPECT_EQ(result, KESTRANE_RECEIVE_TIMEOUT);
        EXPECT_LT(took, 1500ms);
        UnInitializePort();
    }
}

// ---- a line that echoes what it sends --------------------------------------

// line-relay --echo in front of the emulator: every byte the library sends
// comes back to it at the line's speed (TX wired to RX, or a half-duplex
// line), and the emulator still gets it. The relay setting of the run, if
// any, comes back at the end.
class EchoingLine {
  public:
    explicit EchoingLine(std::vector<std::string> emulatorArgs) {
        if (const char *setting = std::getenv("PARAG_TEST_LINE_RELAY")) {
            saved_ = setting;
        }
        ::setenv("PARAG_TEST_LINE_RELAY", "--echo --baud 115200 --piece 4", 1);
        emulator_.emplace(std::move(emulatorArgs));
    }
    ~EchoingLine() {
        emulator_.reset();
        if (saved_) {
            ::setenv("PARAG_TEST_LINE_RELAY", saved_->c_str(), 1);
        } else {
            ::unsetenv("PARAG_TEST_LINE_RELAY");
        }
    }
    const std::string &path() const { return emulator_->path(); }

  private:
    std::optional<std::string> saved_;
    std::optional<EmulatorProcess> emulator_;
};

// A sale line the printer takes: 0,0016 of a unit at 1,00 PLN.
void fillSmallSaleLine(harness::library::Blocks &blocks) {
    auto &params = blocks.params;
    params.fill(' ');
    params[printer::sale_record::kMarker] = printer::sale_record::kSaleMarker;
    params[printer::sale_record::kQuantity] = 0x10;
    std::fill_n(params.begin() + printer::sale_record::kQuantity + 1, 3, 0);
    params[printer::sale_record::kPrice] = 100;
    std::fill_n(params.begin() + printer::sale_record::kPrice + 1, 3, 0);
}

// The request comes back and nothing answers: a receive time-out whose text
// points at the cable, for the status request and for a sale line alike
// (without the echo seen through they were a bad checksum and a reply
// longer than 256 bytes).
TEST_F(LineConditions, EchoedRequestWithoutReplyIsAReceiveTimeoutNamingTheCable) {
    EchoingLine line({"--silent-rate", "1"});
    ASSERT_EQ(openOn(line.path()), 0) << lastErrorText();
    harness::library::Blocks blocks;
    fillSmallSaleLine(blocks);
    for (const auto *format : {&printer::kStatusRequest, &printer::kSaleLine}) {
        SCOPED_TRACE(format->number);
        blocks.answer.fill(0xA5);
        EXPECT_EQ(harness::library::send(*format, blocks), KESTRANE_RECEIVE_TIMEOUT);
        const std::string text = lastErrorText();
        EXPECT_TRUE(text.starts_with("Linia odsy\xB3"
                                     "a wys\xB3"
                                     "ane \xBF\xB9"
                                     "danie (echo)"))
            << text;
        EXPECT_NE(text.find("(1 s): sprawd\x9F kabel (TX po\xB3\xB9"
                            "czony z RX?); sekwencja " +
                            std::to_string(format->number)),
                  std::string::npos)
            << text;
        EXPECT_EQ(blocks.answer[0], 0xA5); // nothing taken for an answer
    }
}

// A half-duplex line echoes the request and then the printer answers: the
// answer is taken as on any line, the status byte and a whole receipt.
TEST_F(LineConditions, ReplyAfterTheEchoIsTaken) {
    EchoingLine line({});
    ASSERT_EQ(openOn(line.path()), 0) << lastErrorText();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(harness::library::statusByte(), 0x20) << lastErrorText();
    }
    harness::library::Blocks blocks;
    EXPECT_EQ(harness::library::send(printer::kBeginReceipt, blocks), KESTRANE_OK)
        << lastErrorText();
    fillSmallSaleLine(blocks);
    EXPECT_EQ(harness::library::send(printer::kSaleLine, blocks), KESTRANE_OK) << lastErrorText();
    EXPECT_EQ(harness::library::send(printer::kEndReceiptLines, blocks), KESTRANE_OK)
        << lastErrorText();
    EXPECT_EQ(harness::library::send(printer::kCloseReceipt, blocks), KESTRANE_OK)
        << lastErrorText();
}

// ---- a bounded printer ----------------------------------------------------

// Sale lines past the receipt's bound are refused with a printer error of
// their own, named in the library's text; the receipt stays printable.
TEST_F(LineConditions, ReceiptLinesPastTheBoundAreRefused) {
    EmulatorProcess emulator;
    ASSERT_EQ(openOn(emulator.path()), 0);
    harness::library::Blocks blocks;
    auto issue = [&](const printer::SequenceFormat &format) {
        return harness::library::send(format, blocks);
    };
    ASSERT_EQ(issue(printer::kBeginReceipt), KESTRANE_OK);
    fillSmallSaleLine(blocks);
    for (std::size_t i = 0; i < emulator::PrinterModel::kMaxReceiptLines; ++i) {
        ASSERT_EQ(issue(printer::kSaleLine), KESTRANE_OK) << "line " << i;
    }
    EXPECT_EQ(issue(printer::kSaleLine), KESTRANE_PRINTER_ERROR);
    EXPECT_NE(lastErrorText().find("nr 8 (za du\xBFo pozycji na paragonie)"), std::string::npos)
        << lastErrorText();
    EXPECT_EQ(issue(printer::kEndReceiptLines), KESTRANE_OK);
    EXPECT_EQ(issue(printer::kCloseReceipt), KESTRANE_OK);
    EXPECT_TRUE(emulator.waitForPrintout("KONIEC PARAGONU"));
}

} // namespace

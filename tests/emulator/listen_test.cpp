// The emulator on a TCP port (--listen), through real sockets to the real
// emulator process: the address it names, the protocol's bytes, one client at
// a time, clients that leave, flood or never read, and its end.
#include "control_channel/tally.h"
#include "harness/child_program.h"
#include "harness/clock.h"
#include "harness/control_client.h"
#include "harness/emulator_process.h"
#include "harness/frames.h"
#include "harness/tcp_client.h"
#include "harness/temp_path.h"
#include "text/hex_text.h"
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using harness::Clock;
using harness::ControlClient;
using harness::EmulatorProcess;
using harness::statusRequestFrame;
using harness::TcpClient;
using harness::uniqueTempPath;

// The line a client that comes while another is connected reads.
constexpr std::string_view kBusyLine = "printer-emulator: busy: another client is connected\r\n";

// The idle printer's answer to the status request with this tag.
std::vector<std::uint8_t> idleStatusReply(std::uint8_t tag) {
    return harness::replyFrame(wire::kAck, tag, wire::kNoPrinterError, {0x20});
}

// One status request and its whole answer, compared byte for byte.
void expectStatusExchange(TcpClient &client, std::uint8_t tag) {
    ASSERT_TRUE(client.send(statusRequestFrame(tag)));
    const auto expected = idleStatusReply(tag);
    EXPECT_EQ(client.receive(expected.size(), 5s), expected) << "tag " << int(tag);
}

std::string tallyLine(ControlClient &control) {
    const std::string answer = control.command("tally");
    return answer.starts_with("ok ") ? answer.substr(3) : answer;
}

control::Tally tallyOf(ControlClient &control) {
    const std::string line = tallyLine(control);
    const auto tally = control::parseTally(line);
    if (!tally) {
        ADD_FAILURE() << "not a tally: " << line;
        return {};
    }
    return *tally;
}

// Every request is counted once, under one kind.
void expectSumsUp(const control::Tally &t) {
    EXPECT_EQ(t.requests, t.clean + t.nak + t.silent + t.broken + t.refusedTotal() + t.unwritten +
                              t.late + t.cutOff)
        << control::formatTally(t);
}

// The emulator's peak resident memory (VmHWM) is within what it may take
// whatever its clients do (0: not checked).
::testing::AssertionResult peakMemoryBounded(pid_t pid) {
    constexpr long kBoundKib = EMULATOR_PEAK_MEMORY_BOUND_KIB;
    if (kBoundKib == 0) {
        return ::testing::AssertionSuccess();
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            const long peak = std::stol(line.substr(6));
            if (peak < kBoundKib) {
                return ::testing::AssertionSuccess();
            }
            return ::testing::AssertionFailure()
                   << "peak memory " << peak << " KiB, bound " << kBoundKib << " KiB";
        }
    }
    return ::testing::AssertionFailure() << "no VmHWM for process " << pid;
}

// The emulator ends on its own (a refusal); its status and standard error.
struct Ended {
    int status = -1;
    std::string errors;
};

Ended runToEnd(std::vector<std::string> args) {
    const std::string errorsPath = uniqueTempPath("stderr");
    const int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const harness::ChildProgram program(PRINTER_EMULATOR_PATH, std::move(args));
    const pid_t pid = program.start(
        {.input = harness::ChildProgram::kNullDevice, .output = errors, .errors = errors});
    ::close(errors);
    Ended ended;
    if (const auto status = harness::waitForEnd(pid, 10s)) {
        ended.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    } else {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::ifstream in(errorsPath);
    ended.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ::unlink(errorsPath.c_str());
    return ended;
}

// ---- the address -------------------------------------------------------------

// The first line names the port as the library opens it, with the port the
// system picked for 0, and a client there is served.
TEST(ListenAddress, FirstLineNamesThePortListenedOn) {
    struct Case {
        const char *listen;
        const char *named; // the first line's start
    };
    for (const Case c :
         {Case{"127.0.0.1:0", "socket://127.0.0.1:"}, Case{"localhost:0", "socket://127.0.0.1:"},
          Case{"0", "socket://127.0.0.1:"}, Case{"[::1]:0", "socket://[::1]:"}}) {
        SCOPED_TRACE(c.listen);
        EmulatorProcess emulator({"--listen", c.listen});
        EXPECT_TRUE(emulator.path().starts_with(c.named)) << emulator.path();
        EXPECT_GT(emulator.port(), 0) << emulator.path();
        TcpClient client(emulator.path());
        ASSERT_TRUE(client.connected()) << emulator.path();
        expectStatusExchange(client, 7);
    }
}

// A port taken is refused with the system's reason; the emulator holding it
// goes on serving.
TEST(ListenAddress, PortOfAnotherListenerIsRefused) {
    EmulatorProcess holder({"--listen", "127.0.0.1:0"});
    const std::string taken = "127.0.0.1:" + std::to_string(holder.port());
    const Ended second = runToEnd({"--listen", taken});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.errors.find("printer-emulator: --listen " + taken +
                                 ": cannot listen there: Address already in use"),
              std::string::npos)
        << second.errors;
    TcpClient client(holder.path());
    expectStatusExchange(client, 1);
}

// Every address of the machine only with --listen-anywhere, and then with a
// warning; a client on loopback is served there too.
TEST(ListenAddress, WildcardWhenAskedWarnsThatAnyoneCanPrint) {
    EmulatorProcess emulator({"--listen", "0.0.0.0:0", "--listen-anywhere"});
    EXPECT_TRUE(emulator.path().starts_with("socket://0.0.0.0:")) << emulator.path();
    EXPECT_TRUE(emulator.waitForReport("printer-emulator: warning: listening on every address of "
                                       "this machine (0.0.0.0:" +
                                       std::to_string(emulator.port()) +
                                       "): anyone on the network can print"));
    TcpClient client("socket://127.0.0.1:" + std::to_string(emulator.port()));
    ASSERT_TRUE(client.connected());
    expectStatusExchange(client, 3);
}

// ---- the protocol's bytes ----------------------------------------------------

// Requests one at a time, one byte a segment, and several in one segment:
// each answered with exactly the protocol's reply, nothing else, and the
// tally counts each once.
TEST(ListenWire, StatusRequestsGetTheProtocolsReplies) {
    EmulatorProcess emulator({"--listen", "127.0.0.1:0"});
    TcpClient client(emulator.path());
    ASSERT_TRUE(client.connected());
    std::uint8_t tag = 1;
    for (; tag <= 50; ++tag) {
        expectStatusExchange(client, tag);
    }
    // A byte at a time, each its own segment.
    const auto split = statusRequestFrame(tag);
    for (const std::uint8_t byte : split) {
        ASSERT_TRUE(client.send(std::span(&byte, 1)));
    }
    const auto splitReply = idleStatusReply(tag++);
    EXPECT_EQ(client.receive(splitReply.size(), 5s), splitReply);
    // Three in one segment, answered in their order.
    std::vector<std::uint8_t> three;
    std::vector<std::uint8_t> replies;
    for (int i = 0; i < 3; ++i, ++tag) {
        const auto frame = statusRequestFrame(tag);
        three.insert(three.end(), frame.begin(), frame.end());
        const auto reply = idleStatusReply(tag);
        replies.insert(replies.end(), reply.begin(), reply.end());
    }
    ASSERT_TRUE(client.send(three));
    EXPECT_EQ(client.receive(replies.size(), 5s), replies);

    const auto tally = emulator.stop();
    std::string after;
    EXPECT_TRUE(client.receiveToEnd(after, 5s)) << "the connection outlived the emulator";
    EXPECT_EQ(hex_text::toHex({reinterpret_cast<const std::uint8_t *>(after.data()), after.size()}),
              "");
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->requests, 54u);
    // The first two of the three were still queued when the next request
    // came: late, as for a far end that gave up on them.
    EXPECT_EQ(tally->clean, 52u);
    EXPECT_EQ(tally->late, 2u);
}

// ---- one client at a time ----------------------------------------------------

// Clients that come while one is connected each read the busy line and the
// end of the stream, even more of them than are held at once; what they send
// reaches no printer, and the client's exchange, even one split around them,
// goes on. Once it leaves, the next is served.
TEST(ListenClients, OthersAreToldBusyAndTheClientGoesOn) {
    const std::string controlPath = uniqueTempPath("control");
    EmulatorProcess emulator({"--listen", "127.0.0.1:0", "--control", controlPath});
    TcpClient first(emulator.path());
    ASSERT_TRUE(first.connected());
    expectStatusExchange(first, 1);

    const auto request = statusRequestFrame(2);
    const std::size_t half = request.size() / 2;
    ASSERT_TRUE(first.send(std::span(request).first(half)));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        TcpClient other(emulator.path());
        ASSERT_TRUE(other.connected());
        other.send(statusRequestFrame(100));
        std::string said;
        EXPECT_TRUE(other.receiveToEnd(said, 5s)) << "a refused connection stayed open";
        EXPECT_EQ(said, kBusyLine);
    }
    // Clients whose bytes are there before the emulator has looked at them
    // (it is stopped meanwhile): the line still reaches them whole.
    {
        std::vector<std::unique_ptr<TcpClient>> early;
        emulator.signal(SIGSTOP);
        for (int i = 0; i < 3; ++i) {
            early.push_back(std::make_unique<TcpClient>(emulator.path()));
            ASSERT_TRUE(early.back()->connected());
            early.back()->send(std::string(4096, 'x'));
        }
        emulator.signal(SIGCONT);
        for (auto &other : early) {
            std::string said;
            EXPECT_TRUE(other->receiveToEnd(said, 5s)) << "a refused connection stayed open";
            EXPECT_EQ(said, kBusyLine);
        }
    }
    ASSERT_TRUE(first.send(std::span(request).subspan(half)));
    const auto reply = idleStatusReply(2);
    EXPECT_EQ(first.receive(reply.size(), 5s), reply);
    expectStatusExchange(first, 3);

    first.close();
    ASSERT_TRUE(emulator.waitForReport(" left"));
    TcpClient next(emulator.path());
    expectStatusExchange(next, 4);

    ControlClient control(controlPath);
    const control::Tally tally = tallyOf(control);
    EXPECT_EQ(tally.requests, 4u) << control::formatTally(tally);
    EXPECT_EQ(tally.clean, 4u);
}

// ---- clients that leave what they began --------------------------------------

// Whatever a client did before it left, the next one is served as by a fresh
// printer, and the tally counts what the departed client left behind: a
// request half sent as cut off, a reply queued for it as unwritten, at once.
TEST(ListenDeparture, WhatAClientLeavesCostsTheNextNothing) {
    struct Case {
        const char *what;
        void (*act)(TcpClient &client, ControlClient &control);
        std::uint64_t cutOff;
        std::uint64_t unwritten;
    };
    const Case cases[] = {
        {"connects and sends nothing", [](TcpClient &, ControlClient &) {}, 0, 0},
        {"leaves in the middle of a request",
         [](TcpClient &client, ControlClient &) {
             const auto frame = statusRequestFrame(9);
             client.send(std::span(frame).first(4));
         },
         1, 0},
        {"leaves a request's first byte only",
         [](TcpClient &client, ControlClient &) {
             const auto frame = statusRequestFrame(9);
             client.send(std::span(frame).first(1));
         },
         1, 0},
        {"leaves its reply waiting under a delay",
         [](TcpClient &client, ControlClient &control) {
             ASSERT_EQ(control.command("delay 60000").rfind("ok ", 0), 0u);
             client.send(statusRequestFrame(9));
         },
         0, 1},
        {"shuts down its sending side with its reply waiting",
         [](TcpClient &client, ControlClient &control) {
             ASSERT_EQ(control.command("delay 60000").rfind("ok ", 0), 0u);
             client.send(statusRequestFrame(9));
             ::shutdown(client.fd(), SHUT_WR);
             std::string rest;
             EXPECT_TRUE(client.receiveToEnd(rest, 10s)) << "the connection stayed open";
             EXPECT_EQ(rest, "");
         },
         0, 1},
    };
    const std::string controlPath = uniqueTempPath("control");
    EmulatorProcess emulator({"--listen", "127.0.0.1:0", "--control", controlPath});
    ControlClient control(controlPath);
    std::uint8_t tag = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const control::Tally before = tallyOf(control);
        {
            TcpClient leaving(emulator.path());
            ASSERT_TRUE(leaving.connected());
            c.act(leaving, control);
        }
        ASSERT_TRUE(emulator.waitForReport(" left"));
        // Counted as the client leaves, not once the delay has passed.
        const control::Tally left = tallyOf(control);
        EXPECT_EQ(left.cutOff - before.cutOff, c.cutOff) << control::formatTally(left);
        EXPECT_EQ(left.unwritten - before.unwritten, c.unwritten) << control::formatTally(left);
        EXPECT_EQ(left.requests - before.requests, c.cutOff + c.unwritten);
        expectSumsUp(left);
        ASSERT_EQ(control.command("delay 0").rfind("ok ", 0), 0u);

        TcpClient next(emulator.path());
        ASSERT_TRUE(next.connected());
        expectStatusExchange(next, tag++);
        next.close();
        ASSERT_TRUE(emulator.waitForReport(" left"));
        const control::Tally after = tallyOf(control);
        EXPECT_EQ(after.clean - left.clean, 1u) << control::formatTally(after);
        EXPECT_EQ(after.requests - left.requests, 1u);
    }
}

// ---- hostile clients -----------------------------------------------------------

// Megabytes of noise (seeded, so always the same), read back as they are
// answered: the emulator takes it in bounded memory, and the next client
// gets its replies exactly, from a printer the noise did not change.
TEST(ListenHostile, FloodOfNoiseThenTheNextIsServed) {
    const std::string controlPath = uniqueTempPath("control");
    EmulatorProcess emulator({"--listen", "127.0.0.1:0", "--control", controlPath});
    ControlClient control(controlPath);
    {
        TcpClient flood(emulator.path());
        ASSERT_TRUE(flood.connected());
        std::thread reader([fd = flood.fd()] {
            char buffer[65536];
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
        });
        std::mt19937 random(29);
        std::vector<std::uint8_t> noise(1 << 16);
        bool sent = true;
        for (int chunk = 0; chunk < 128 && sent; ++chunk) { // 8 MiB
            for (std::uint8_t &b : noise) {
                b = static_cast<std::uint8_t>(random());
            }
            sent = flood.send(noise);
        }
        EXPECT_TRUE(sent);
        // The emulator answers on the control channel meanwhile.
        EXPECT_EQ(control.command("status"), "ok 0x20");
        ::shutdown(flood.fd(), SHUT_RDWR);
        reader.join();
    }
    ASSERT_TRUE(emulator.waitForReport(" left"));
    const control::Tally flooded = tallyOf(control);
    expectSumsUp(flooded);
    EXPECT_GT(flooded.nak, 0u) << "the noise was not read as requests";
    EXPECT_TRUE(peakMemoryBounded(emulator.pid()));

    TcpClient next(emulator.path());
    ASSERT_TRUE(next.connected());
    for (std::uint8_t tag = 1; tag <= 5; ++tag) {
        expectStatusExchange(next, tag);
    }
    const control::Tally after = tallyOf(control);
    EXPECT_EQ(after.requests - flooded.requests, 5u) << control::formatTally(after);
    EXPECT_EQ(after.clean - flooded.clean, 5u);
}

// A client that writes requests and never reads their replies: the replies
// pile up only so far, the emulator then stops reading (the client's writes
// wait), its memory stays bounded and the control channel answers. When the
// client leaves, what was queued for it counts as unwritten and the next
// client is served.
TEST(ListenHostile, ClientThatNeverReadsIsHeldBack) {
    const std::string controlPath = uniqueTempPath("control");
    EmulatorProcess emulator({"--listen", "127.0.0.1:0", "--control", controlPath});
    ControlClient control(controlPath);
    // Far more than the socket buffers of both sides hold.
    constexpr std::size_t kOffered = 256u << 20;
    std::size_t written = 0;
    bool stalled = false;
    {
        TcpClient greedy(emulator.path());
        ASSERT_TRUE(greedy.connected());
        ::fcntl(greedy.fd(), F_SETFL, ::fcntl(greedy.fd(), F_GETFL) | O_NONBLOCK);
        std::vector<std::uint8_t> requests;
        for (int i = 0; i < 4096; ++i) {
            const auto frame = statusRequestFrame(static_cast<std::uint8_t>(i));
            requests.insert(requests.end(), frame.begin(), frame.end());
        }
        std::size_t at = 0;
        while (written < kOffered) {
            const ssize_t n =
                ::send(greedy.fd(), requests.data() + at, requests.size() - at, MSG_NOSIGNAL);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                at = (at + static_cast<std::size_t>(n)) % requests.size();
                if (written % (1u << 20) < static_cast<std::size_t>(n)) {
                    // Stop at once when the bound is not there.
                    ASSERT_TRUE(peakMemoryBounded(emulator.pid())) << written << " bytes written";
                }
                continue;
            }
            ASSERT_TRUE(n < 0 && errno == EAGAIN) << std::strerror(errno);
            pollfd p{greedy.fd(), POLLOUT, 0};
            if (::poll(&p, 1, 3000) == 0) {
                stalled = true;
                break;
            }
        }
        EXPECT_TRUE(stalled) << written << " bytes taken from a client that never reads";
        EXPECT_EQ(control.command("status"), "ok 0x20");
        EXPECT_TRUE(peakMemoryBounded(emulator.pid()));
    }
    ASSERT_TRUE(emulator.waitForReport(" left"));
    const control::Tally left = tallyOf(control);
    expectSumsUp(left);
    EXPECT_GT(left.unwritten, 0u) << control::formatTally(left);
    // Sound requests only, the last perhaps read in part.
    EXPECT_LE(left.cutOff, 1u);
    EXPECT_EQ(left.clean + left.late + left.unwritten + left.cutOff, left.requests);

    TcpClient next(emulator.path());
    ASSERT_TRUE(next.connected());
    expectStatusExchange(next, 1);
}

// Requests sent in one go, more than the replies the emulator queues before
// it stops reading, under a delay longer than a request's second of quiet:
// reading stops and starts again, a request it stopped in the middle of is
// not taken for cut off, and every request gets its reply, in order.
TEST(ListenHostile, PipelinedPastTheBoundEveryRequestIsAnswered) {
    EmulatorProcess emulator({"--listen", "127.0.0.1:0", "--delay", "1500"});
    TcpClient client(emulator.path());
    ASSERT_TRUE(client.connected());
    constexpr int kRequests = 12000; // some 105 KiB of replies
    std::vector<std::uint8_t> requests;
    std::vector<std::uint8_t> replies;
    for (int i = 0; i < kRequests; ++i) {
        const auto tag = static_cast<std::uint8_t>(i);
        const auto frame = statusRequestFrame(tag);
        requests.insert(requests.end(), frame.begin(), frame.end());
        const auto reply = idleStatusReply(tag);
        replies.insert(replies.end(), reply.begin(), reply.end());
    }
    std::vector<std::uint8_t> received;
    std::thread reader([&] { received = client.receive(replies.size(), 60s); });
    EXPECT_TRUE(client.send(requests));
    reader.join();
    EXPECT_EQ(received.size(), replies.size());
    EXPECT_TRUE(received == replies) << "the replies differ from the protocol's";
    const auto tally = emulator.stop();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->cutOff, 0u) << control::formatTally(*tally);
    // Every reply but the last went out after the requests behind it had
    // come: late; the last is clean.
    EXPECT_EQ(tally->clean + tally->late, unsigned(kRequests)) << control::formatTally(*tally);
    EXPECT_GE(tally->clean, 1u) << control::formatTally(*tally);
}

// ---- everything else as on a tty -----------------------------------------------

// --baud paces the port as a line of that speed would (a lower bound only:
// the request's and the reply's byte times at 1200 baud).
TEST(ListenAsOnATty, BaudPacesThePort) {
    EmulatorProcess emulator({"--listen", "127.0.0.1:0", "--baud", "1200"});
    TcpClient client(emulator.path());
    ASSERT_TRUE(client.connected());
    const auto request = statusRequestFrame(1);
    const auto reply = idleStatusReply(1);
    const auto start = Clock::now();
    ASSERT_TRUE(client.send(request));
    EXPECT_EQ(client.receive(reply.size(), 10s), reply);
    const auto byteTimes = std::chrono::microseconds((request.size() + reply.size()) *
                                                     wire::kLineBitsPerByte * 1'000'000 / 1200);
    EXPECT_GE(Clock::now() - start, byteTimes);
}

// The trace shows the port's traffic; a replay plays its recorded bytes to
// the client.
TEST(ListenAsOnATty, TraceAndReplay) {
    {
        EmulatorProcess emulator({"--listen", "127.0.0.1:0", "--trace"});
        TcpClient client(emulator.path());
        expectStatusExchange(client, 1);
        const auto hexOf = [](const std::vector<std::uint8_t> &bytes) {
            std::string text;
            for (const std::uint8_t b : bytes) {
                text += ' ';
                hex_text::appendByte(text, b);
            }
            return text;
        };
        EXPECT_TRUE(emulator.waitForReport("<-" + hexOf(statusRequestFrame(1))));
        EXPECT_TRUE(emulator.waitForReport("->" + hexOf(idleStatusReply(1))));
    }
    const std::string tracePath = uniqueTempPath("trace");
    const auto recorded = harness::replyFrame(wire::kAck, 1, 0, {0x64});
    std::ofstream(tracePath) << "kestrane-trace 1\n"
                             << "2026-12-16T06:52:01.123Z exchange port=1 sequence=91 mode=2 "
                             << "request=" << hex_text::toHex(statusRequestFrame(1))
                             << " sent=0 received=3:" << hex_text::toHex(recorded)
                             << " result=0 ms=3\n";
    EmulatorProcess replay({"--replay", tracePath, "--listen", "127.0.0.1:0"});
    TcpClient client(replay.path());
    ASSERT_TRUE(client.send(statusRequestFrame(1)));
    EXPECT_EQ(client.receive(recorded.size(), 5s), recorded);
    ::unlink(tracePath.c_str());
}

// ---- its end -------------------------------------------------------------------

// SIGTERM ends it with a client connected: the client sees the end, and a
// new emulator takes the same port at once (the old one's connection still
// winding down) and serves it.
TEST(ListenEnd, SigtermFreesThePortForTheNext) {
    auto first =
        std::make_unique<EmulatorProcess>(std::vector<std::string>{"--listen", "127.0.0.1:0"});
    const std::string address = "127.0.0.1:" + std::to_string(first->port());
    TcpClient client(first->path());
    expectStatusExchange(client, 1);
    const auto tally = first->stop();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->clean, 1u);
    std::string after;
    EXPECT_TRUE(client.receiveToEnd(after, 5s));
    EXPECT_EQ(after, "");
    first.reset();

    EmulatorProcess second({"--listen", address});
    EXPECT_EQ(second.path(), "socket://" + address);
    TcpClient again(second.path());
    ASSERT_TRUE(again.connected());
    expectStatusExchange(again, 2);
}

} // namespace

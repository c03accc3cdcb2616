// The emulator used the way scripts, pipes and careless clients use it: a
// control connection half-closed by its client, a printout nobody reads,
// replies queued under a delay that changes, a replay told to stay silent.
// Each through the real emulator process, its socket, its line and its
// standard output.
#include "harness/child_program.h"
#include "harness/clock.h"
#include "harness/control_client.h"
#include "harness/emulator_process.h"
#include "harness/frames.h"
#include "harness/library_calls.h"
#include "harness/temp_path.h"
#include "kestrane.h"
#include "printer/commands.h"
#include "text/hex_text.h"
#include "trace_format/trace_format.h"
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using harness::ChildProgram;
using harness::Clock;
using harness::ControlClient;
using harness::EmulatorProcess;
using harness::statusRequestFrame;
using harness::uniqueTempPath;

int connectTo(const std::string &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes all of text, as a script does before it reads anything. Through
// send with MSG_NOSIGNAL: once the emulator drops the client, the write
// fails (false) instead of ending the test with SIGPIPE.
bool sendAll(int fd, const std::string &text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the other side closes (true) or the time is up (false).
bool readToEnd(int fd, std::string &text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    char buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return n == 0 || errno == ECONNRESET;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::size_t countLines(const std::string &text, const std::string &prefix) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        count += text.compare(at, prefix.size(), prefix) == 0 ? 1 : 0;
        at = end + 1;
    }
    return count;
}

// The emulator's line as a raw far end: the test writes request frames.
int openLine(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Whatever arrives on fd within limit (or before it closes).
std::vector<std::uint8_t> readFor(int fd, std::chrono::milliseconds limit) {
    std::string text;
    readToEnd(fd, text, limit);
    return {text.begin(), text.end()};
}

void writeFrame(int fd, const std::vector<std::uint8_t> &frame) {
    ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
}

bool exists(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// ---- a client that half-closes its connection ------------------------------

// A script's commands, then shutdown(SHUT_WR), then reading: every command
// gets its answer, and the emulator closes the connection after the last.
TEST(HalfClosedControl, EveryCommandReceivedIsAnswered) {
    const std::string socketPath = uniqueTempPath("control");
    EmulatorProcess emulator({"--control", socketPath});

    struct Case {
        std::vector<std::string> commands; // sent round robin
        std::size_t count;
        std::vector<std::string> replyPrefixes; // of each command's reply
        bool lastLineEnded = true;              // false: the script's last line has no '\n'
    };
    const std::vector<Case> cases{
        {{"help"}, 3000, {"ok commands: "}},
        {{"status", "settings", "tally", "help", "frobnicate"},
         12000,
         {"ok 0x20", "ok silent=off ", "ok tally: ", "ok commands: ", "error: unknown command"}},
        {{"status"}, 3, {"ok 0x20"}, false},
        {{"status", std::string(600, 'x')}, 2, {"ok 0x20", "error: line longer than 512"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        std::string script;
        for (std::size_t i = 0; i < c.count; ++i) {
            script += c.commands[i % c.commands.size()] + "\n";
        }
        if (!c.lastLineEnded) {
            script.pop_back();
        }
        const int fd = connectTo(socketPath);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, script));
        ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);
        std::string answers;
        EXPECT_TRUE(readToEnd(fd, answers, 30s)) << "the emulator did not close the connection";
        ::close(fd);
        EXPECT_EQ(countLines(answers, ""), c.count);
        for (std::size_t k = 0; k < c.commands.size(); ++k) {
            EXPECT_EQ(countLines(answers, c.replyPrefixes[k]), c.count / c.commands.size())
                << c.commands[k];
        }
    }
}

// A watcher that half-closes keeps watching until it closes the connection.
TEST(HalfClosedControl, WatcherKeepsWatchingUntilItCloses) {
    const std::string socketPath = uniqueTempPath("control");
    EmulatorProcess emulator({"--control", socketPath});
    const int fd = connectTo(socketPath);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "watch on\n"));
    ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);
    const auto ok = readFor(fd, 1000ms); // the request must come after "watch on" took
    ASSERT_EQ(std::string(ok.begin(), ok.end()), "ok\n");
    std::string seen(ok.begin(), ok.end());
    const int line = openLine(emulator.path());
    ASSERT_GE(line, 0);
    writeFrame(line, statusRequestFrame(1));
    EXPECT_FALSE(readToEnd(fd, seen, 1500ms)) << "closed after: " << seen;
    EXPECT_EQ(seen.rfind("ok\nevent request seq=91 mode=2 len=0 reply=clean data=20\n", 0), 0u)
        << seen;
    ::close(fd);
    ::close(line);
    ControlClient next(socketPath);
    EXPECT_EQ(next.command("status"), "ok 0x20");
}

// The bound holds: a client that leaves 4 MiB of answers unread is dropped.
TEST(HalfClosedControl, ClientLeavingFourMebibytesUnreadIsDropped) {
    const std::string socketPath = uniqueTempPath("control");
    EmulatorProcess emulator({"--control", socketPath});
    const int fd = connectTo(socketPath);
    ASSERT_GE(fd, 0);
    // 2 MB of commands, far more than the socket's buffers hold, so that the
    // client is still writing, and not reading, when its unread answers
    // (about 270 bytes each) pass 4 MiB: the emulator drops it then, and
    // the rest of the script cannot be written.
    constexpr std::size_t kCommands = 400000;
    std::string script;
    for (std::size_t i = 0; i < kCommands; ++i) {
        script += "help\n";
    }
    EXPECT_FALSE(sendAll(fd, script));
    std::string answers;
    EXPECT_TRUE(readToEnd(fd, answers, 30s));
    ::close(fd);
    EXPECT_LT(countLines(answers, "ok commands: "), kCommands);
    ControlClient next(socketPath);
    EXPECT_EQ(next.command("status"), "ok 0x20");
}

// ---- a printout nobody reads ------------------------------------------------

// The emulator with its standard output a pipe the test never reads (after
// the device path), its standard error in a file.
class UnreadOutputEmulator {
  public:
    explicit UnreadOutputEmulator(std::vector<std::string> args) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        const int errors =
            ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const ChildProgram program(PRINTER_EMULATOR_PATH, std::move(args));
        pid =
            program.start({.input = ChildProgram::kNullDevice, .output = out[1], .errors = errors});
        ::close(out[1]);
        ::close(errors);
        unread = out[0];
        char c = 0;
        while (::read(unread, &c, 1) == 1 && c != '\n') {
            path += c;
        }
    }
    ~UnreadOutputEmulator() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (unread >= 0) {
            ::close(unread);
        }
        ::unlink(errorsPath.c_str());
    }

    // Sends signalNumber and waits up to limit for the end; its exit status,
    // or -1 when it did not end (it is then killed).
    int endWith(int signalNumber, std::chrono::milliseconds limit) {
        ::kill(pid, signalNumber);
        const std::optional<int> status = harness::waitForEnd(pid, limit);
        if (!status) {
            return -1; // the destructor kills it
        }
        pid = -1;
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }

    std::string errors() const {
        std::ifstream in(errorsPath);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    const std::string errorsPath = uniqueTempPath("stderr");
    pid_t pid = -1;
    int unread = -1;
    std::string path;
};

// Far more printout than a pipe holds (64 KiB) and than the emulator keeps
// for it (256 KiB): the printer answers every request, the control channel
// answers and tells the watchers what was not printed, and each of SIGTERM,
// SIGINT and SIGHUP ends it at once with its tally and its files removed.
// The same when the reader has gone after the first line (| head -1).
TEST(UnreadPrintout, PrinterAnswersAndSignalsEndIt) {
    struct Case {
        int signalNumber;
        bool readerGone;
    };
    for (const Case c :
         {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGHUP, false}, Case{SIGTERM, true}}) {
        const int signalNumber = c.signalNumber;
        SCOPED_TRACE(std::to_string(signalNumber) + (c.readerGone ? ", reader gone" : ""));
        const std::string socketPath = uniqueTempPath("control");
        const std::string linkPath = uniqueTempPath("printer");
        UnreadOutputEmulator emulator({"--control", socketPath, "--link", linkPath});
        ASSERT_FALSE(emulator.path.empty());
        if (c.readerGone) {
            ::close(emulator.unread);
            emulator.unread = -1;
        }
        ControlClient watcher(socketPath);
        ASSERT_TRUE(watcher.connected());
        ASSERT_EQ(watcher.command("watch on"), "ok");

        ::setenv("KESTRANE_COM1", linkPath.c_str(), 1);
        ASSERT_EQ(iInitializePort(1, 9600, 1, 1), 0);
        harness::library::Blocks blocks;
        int answered = 0;
        // The control printout is about 100 bytes: 4000 make some 400 KiB.
        for (; answered < 4000; ++answered) {
            const int result = harness::library::send(printer::kControlPrintout, blocks);
            if (result != 0) {
                ADD_FAILURE() << "request " << answered + 1 << " got " << result << ": "
                              << harness::library::lastErrorText();
                break;
            }
        }
        UnInitializePort();
        ::unsetenv("KESTRANE_COM1");
        EXPECT_EQ(answered, 4000);
        EXPECT_TRUE(watcher.waitForEvent("event unprinted ", 10s));
        ControlClient another(socketPath);
        EXPECT_EQ(another.command("status"), "ok 0x20");

        EXPECT_EQ(emulator.endWith(signalNumber, 2s), 0);
        EXPECT_FALSE(exists(socketPath));
        EXPECT_FALSE(exists(linkPath));
        const std::string errors = emulator.errors();
        EXPECT_NE(errors.find("tally: requests=" + std::to_string(answered) +
                              " clean=" + std::to_string(answered)),
                  std::string::npos)
            << errors;
        EXPECT_NE(errors.find("printer-emulator: not printed: "), std::string::npos) << errors;
        EXPECT_NE(errors.find(" bytes) that standard output did not take"), std::string::npos)
            << errors;
    }
}

// ---- replies queued under a delay --------------------------------------------

std::string tallyField(ControlClient &client, const std::string &name) {
    const std::string tally = client.command("tally");
    const auto at = tally.find(" " + name + "=");
    if (at == std::string::npos) {
        return "?";
    }
    const auto from = at + name.size() + 2;
    return tally.substr(from, tally.find(' ', from) - from);
}

// A reply queued under a long delay is not sent late: a new delay, or
// silence, drops it and counts it unwritten; the next request is answered
// under the new delay at once.
TEST(QueuedReplies, NewDelayOrSilenceDropsThem) {
    const std::string socketPath = uniqueTempPath("control");
    EmulatorProcess emulator({"--control", socketPath});
    ControlClient client(socketPath);
    const int line = openLine(emulator.path());
    ASSERT_GE(line, 0);

    const std::vector<std::vector<std::string>> changes{{"delay 0"},
                                                        {"silent on", "silent off", "delay 0"}};
    std::uint8_t tag = 1;
    int unwritten = 0;
    for (const auto &change : changes) {
        SCOPED_TRACE(change.front());
        ASSERT_EQ(client.command("delay 5000").rfind("ok ", 0), 0u);
        writeFrame(line, statusRequestFrame(tag++));
        std::this_thread::sleep_for(300ms); // read and queued for 5 s later
        for (const std::string &command : change) {
            ASSERT_EQ(client.command(command).rfind("ok ", 0), 0u);
        }
        EXPECT_EQ(tallyField(client, "unwritten"), std::to_string(++unwritten));

        const std::uint8_t fresh = tag++;
        writeFrame(line, statusRequestFrame(fresh));
        const auto reply = readFor(line, 1000ms);
        ASSERT_GE(reply.size(), wire::kReplyHeaderSize);
        EXPECT_EQ(reply[0], wire::kAck);
        EXPECT_EQ(reply[1], fresh);
        EXPECT_EQ(reply.size(), wire::kReplyHeaderSize + 1 + wire::kTrailerSize);
    }
    // Nothing dropped comes later.
    EXPECT_TRUE(readFor(line, 5500ms).empty());
    ::close(line);
}

// ---- a replay told to stay silent -------------------------------------------

TEST(ReplaySilent, AnswersNothingAndKeepsTheTrace) {
    const std::string tracePath = uniqueTempPath("trace");
    const auto request = statusRequestFrame(1);
    const auto reply = harness::replyFrame(wire::kAck, 1, 0, {0x20});
    std::ofstream(tracePath) << "kestrane-trace 1\n"
                             << "2026-12-16T06:52:01.123Z exchange port=1 sequence=91 mode=2 "
                             << "request=" << hex_text::toHex(request)
                             << " sent=0 received=3:" << hex_text::toHex(reply)
                             << " result=0 ms=3\n";
    EmulatorProcess emulator({"--replay", tracePath, "--silent"});
    const int line = openLine(emulator.path());
    writeFrame(line, statusRequestFrame(1));
    EXPECT_TRUE(readFor(line, 1500ms).empty());
    ::close(line);
    const auto tally = emulator.stop();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->requests, 1u);
    EXPECT_EQ(tally->silent, 1u);
    EXPECT_TRUE(emulator.waitForReport("left=1"));
    ::unlink(tracePath.c_str());
}

} // namespace

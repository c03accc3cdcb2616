// The library's exchange trace and the emulator's replay of it, each session
// run by trace-session in a process of its own against the printer emulator
// on a pseudo-terminal: a session with every kind of fault recorded and
// replayed call by call, the replay's rule for requests off the trace, the
// replay's time scale, a trace that cannot be written, traces the library
// refuses (a FIFO, a pipe, a link, another user's file), and a trace whose
// writer is killed in the middle of an exchange, and a line lost and back.
#include "harness/child_program.h"
#include "harness/clock.h"
#include "harness/emulator_process.h"
#include "harness/scripted_line.h"
#include "harness/ser2net.h"

#include "emulator/replay_trace.h"
#include "trace_format/trace_format.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using harness::ChildProgram;
using harness::Clock;
using harness::EmulatorProcess;
using harness::waitForEnd;

// A directory of its own under $TMPDIR (or /tmp), removed at the end.
class TempDir {
  public:
    TempDir() {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trace-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp");
        }
        path_ = pattern;
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// A running trace-session; its output goes to files in dir.
struct Session {
    pid_t pid = -1;
    std::string out;
    std::string err;
};

// tracePath empty: KESTRANE_TRACE unset.
Session startSession(const TempDir &dir, const std::string &name, const std::string &device,
                     const std::string &tracePath, const std::vector<std::string> &steps) {
    Session session{-1, dir.file(name + ".out"), dir.file(name + ".err")};
    const ChildProgram program(
        TRACE_SESSION_PATH, steps,
        {{"KESTRANE_COM2", device},
         {"KESTRANE_TRACE",
          tracePath.empty() ? std::nullopt : std::optional<std::string>(tracePath)}});
    const int out = ::open(session.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(session.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    session.pid = program.start({.output = out, .errors = err});
    ::close(out);
    ::close(err);
    return session;
}

struct SessionResult {
    std::vector<std::string> calls; // one line per call, without its duration
    std::vector<long> ms;           // each call's duration
    std::string errors;
};

// A session that has not ended after this long is waiting on something that
// will never come (a trace nobody reads): it is killed and the test fails.
constexpr auto kSessionLimit = std::chrono::seconds(60);

SessionResult finish(const Session &session) {
    int status = 0;
    if (const std::optional<int> ended = waitForEnd(session.pid, kSessionLimit)) {
        status = *ended;
    } else {
        ADD_FAILURE() << "the session did not end within 60 s: blocked";
        ::kill(session.pid, SIGKILL);
        ::waitpid(session.pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ": " << readFile(session.err);
    SessionResult result;
    static const std::regex duration(" ms=([0-9]+)$");
    for (const std::string &line : lines(readFile(session.out))) {
        std::smatch match;
        EXPECT_TRUE(std::regex_search(line, match, duration)) << line;
        result.ms.push_back(std::stol(match[1]));
        result.calls.push_back(line.substr(0, static_cast<std::size_t>(match.position(0))));
    }
    result.errors = readFile(session.err);
    return result;
}

SessionResult runSession(const TempDir &dir, const std::string &name, const std::string &device,
                         const std::string &tracePath, const std::vector<std::string> &steps) {
    return finish(startSession(dir, name, device, tracePath, steps));
}

std::vector<trace_format::EventLine> events(const std::string &tracePath, std::string_view kind) {
    std::vector<trace_format::EventLine> found;
    const auto all = lines(readFile(tracePath));
    for (std::size_t i = 1; i < all.size(); ++i) {
        auto event = trace_format::parseEventLine(all[i]);
        EXPECT_TRUE(event) << "line " << i + 1 << ": " << all[i];
        if (event && event->event == kind) {
            found.push_back(*event);
        }
    }
    return found;
}

std::string resultOf(const std::string &call) {
    static const std::regex result(" result=(-?[0-9]+) ");
    std::smatch match;
    return std::regex_search(call, match, result) ? std::string(match[1]) : "?";
}

// The call lines of a session's RSSequence calls.
std::vector<std::string> sequenceCalls(const SessionResult &run) {
    std::vector<std::string> calls;
    for (const std::string &call : run.calls) {
        if (!call.starts_with("open") && !call.starts_with("close")) {
            calls.push_back(call);
        }
    }
    return calls;
}

const std::string kSaleLine = std::string(98, '4'); // 49 parameter bytes of 0x44

// Every kind of fault the emulator makes, and the printer's refusals: its own
// (a sale line without a receipt) and one told (the daily report, error 7).
const std::vector<std::string> kFaultyPrinter{"--seed",         "7",    "--nak-rate",     "0.1",
                                              "--silent-rate",  "0.05", "--corrupt-rate", "0.1",
                                              "--garbage-rate", "0.25", "--fail",         "37=7"};

const std::vector<std::string> kFaultySession{
    "seq:91:2", // before the open: 26, nothing on the line
    "open:2:9600:1:1",
    "status:40",
    "seq:6:0:" + kSaleLine,
    "seq:37:1",
    "seq:208:10",
    "seq:300:0", // a bad argument: 27, nothing on the line
    "seq:6:0:" + kSaleLine,
    "seq:37:1",
    "status:15",
    "close"};

TEST(TraceReplay, SessionWithEveryFaultKindReplaysCallByCall) {
    TempDir dir;
    const std::string trace = dir.file("session.trace");

    EmulatorProcess recording(kFaultyPrinter);
    const SessionResult recorded =
        runSession(dir, "recorded", recording.path(), trace, kFaultySession);
    const auto recordedTally = recording.stop();
    ASSERT_TRUE(recordedTally);
    // Every kind of fault happened in the recorded session.
    EXPECT_GT(recordedTally->nak, 0u);
    EXPECT_GT(recordedTally->silent, 0u);
    EXPECT_GT(recordedTally->broken, 0u);
    EXPECT_GT(recordedTally->garbage, 0u);
    EXPECT_GT(recordedTally->refusedTotal(), 0u);
    EXPECT_GT(recordedTally->clean, 0u);

    // The trace: its first line, one session, the open, every call, the close.
    const auto text = lines(readFile(trace));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], "kestrane-trace 1");
    EXPECT_EQ(events(trace, "session").size(), 1u);
    EXPECT_EQ(events(trace, "open").size(), 1u);
    EXPECT_EQ(events(trace, "close").size(), 1u);
    const auto exchanges = events(trace, "exchange");
    const auto calls = sequenceCalls(recorded);
    ASSERT_EQ(exchanges.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(std::string(*exchanges[i].field("result")), resultOf(calls[i])) << calls[i];
    }
    EXPECT_EQ(*exchanges.front().field("port"), "-");
    EXPECT_EQ(*exchanges.front().field("request"), "-");
    EXPECT_EQ(*events(trace, "open")[0].field("device"), recording.path());

    // The replay gives the same results, answers and texts, call by call, and
    // says it did exactly what the recording printer did.
    EmulatorProcess replaying({"--replay", trace});
    const SessionResult replayed =
        runSession(dir, "replayed", replaying.path(), "", kFaultySession);
    EXPECT_TRUE(replaying.waitForReport("the last exchange of the trace played"));
    const auto replayedTally = replaying.stop();
    ASSERT_EQ(replayed.calls.size(), recorded.calls.size());
    for (std::size_t i = 0; i < recorded.calls.size(); ++i) {
        EXPECT_EQ(replayed.calls[i], recorded.calls[i]) << "call " << i + 1;
    }
    ASSERT_TRUE(replayedTally);
    EXPECT_EQ(*replayedTally, *recordedTally);
    EXPECT_TRUE(replaying.waitForReport(
        "replay: requests=" + std::to_string(recordedTally->requests) + " played=" +
        std::to_string(recordedTally->requests) + " mismatched=0 unplayable=0 left=0"));
}

constexpr std::uint8_t kNoiseFirst = 0x30;
constexpr std::size_t kNoiseRound = 0x50;

// Whether bytes[from, to) follow one another in the flood's noise.
bool unbroken(const std::vector<std::uint8_t> &bytes, std::size_t from, std::size_t to) {
    for (std::size_t i = from + 1; i < to; ++i) {
        const auto expected =
            bytes[i - 1] == kNoiseFirst + kNoiseRound - 1 ? kNoiseFirst : bytes[i - 1] + 1;
        if (bytes[i] != expected) {
            return false;
        }
    }
    return true;
}

// A printer that floods the line with noise while the library traces (a
// writer as fast as the pseudo-terminal takes it, far more than 10 MB/s):
// each call still ends at its time-out, the process and the trace keep to
// their bounds, each line saying how much it left out, and the replay plays
// the trace back with the same results.
TEST(TraceReplay, FloodIsTracedWithinBoundsAndReplays) {
    TempDir dir;
    const std::string trace = dir.file("flood.trace");
    harness::ScriptedLine line;
    std::atomic<bool> stop = false;
    std::atomic<unsigned long long> flooded = 0;
    std::thread printer([&] {
        // Bytes that run through '0'..0x7F, never ACK or NAK, each write a
        // whole number of rounds: the stream shows where it was cut.
        std::vector<std::uint8_t> noise(kNoiseRound * 819);
        for (std::size_t i = 0; i < noise.size(); ++i) {
            noise[i] = static_cast<std::uint8_t>(kNoiseFirst + i % kNoiseRound);
        }
        std::size_t at = 0;
        while (!stop) {
            const ssize_t n = ::write(line.master(), noise.data() + at, noise.size() - at);
            if (n > 0) {
                flooded += static_cast<unsigned long long>(n);
                at = (at + static_cast<std::size_t>(n)) % noise.size();
            } else {
                pollfd room{line.master(), POLLOUT, 0};
                ::poll(&room, 1, 10);
            }
        }
    });
    const std::vector<std::string> steps{"open:2:9600:2:2", "status:2", "memory", "close"};
    const auto started = Clock::now();
    const SessionResult recorded = runSession(dir, "flood", line.slavePath(), trace, steps);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    stop = true;
    printer.join();
    std::fprintf(stderr, "flood: %.1f MB/s for %.1f s\n",
                 static_cast<double>(flooded) / 1e6 / seconds, seconds);

    ASSERT_EQ(recorded.calls.size(), 5u) << recorded.errors;
    for (const std::size_t status : {1u, 2u}) {
        EXPECT_EQ(resultOf(recorded.calls[status]), "21") << recorded.calls[status];
        // The time-out of 2 s holds with the trace on: what arrived meanwhile
        // is written within a few milliseconds.
        EXPECT_GE(recorded.ms[status], 2000) << recorded.calls[status];
        EXPECT_LE(recorded.ms[status], 2250) << recorded.calls[status];
    }
    static const std::regex peak("peak-kb=([0-9]+)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(recorded.calls[3], match, peak)) << recorded.calls[3];
    EXPECT_LT(std::stol(match[1]), 64 * 1024) << "kB at the most, after the flood";

    // Each exchange keeps 64 KiB of what it read, the first and the last
    // 32 KiB, and says how much it left out between them.
    EXPECT_LT(std::filesystem::file_size(trace), 1024u * 1024u);
    const auto exchanges = events(trace, "exchange");
    ASSERT_EQ(exchanges.size(), 2u);
    for (const auto &exchange : exchanges) {
        const auto leftOut = exchange.field("left-out");
        ASSERT_TRUE(leftOut);
        EXPECT_GT(std::stoll(std::string(*leftOut)), 1'000'000);
        EXPECT_EQ(exchange.field("left-out-after"), "32768");
    }
    std::string error;
    const auto read = emulator::readTrace(trace, error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), 2u);
    for (std::size_t e = 0; e < read->size(); ++e) {
        const emulator::RecordedExchange &exchange = (*read)[e];
        ASSERT_EQ(exchange.bytes.size(), 64u * 1024u);
        // The tail: the last reads, near the end of the 2 s wait (the head
        // was full within milliseconds).
        EXPECT_GE(exchange.received.back().ms, 1000u);
        // The head as read after the stale bytes dropped first (the flush
        // drops more unread), and the tail, each without a gap.
        ASSERT_GT(exchange.received.size(), 2u);
        EXPECT_TRUE(unbroken(exchange.bytes, exchange.received[0].size, 32 * 1024));
        EXPECT_TRUE(unbroken(exchange.bytes, 32 * 1024, exchange.bytes.size()));
        // Between them, exactly the bytes said to be left out.
        const auto leftOut = std::stoull(std::string(*exchanges[e].field("left-out")));
        const std::size_t lastKept = exchange.bytes[32 * 1024 - 1] - kNoiseFirst;
        EXPECT_EQ(exchange.bytes[32 * 1024], kNoiseFirst + (lastKept + leftOut + 1) % kNoiseRound);
    }

    // The replay plays what was kept at its times: the same results and texts.
    EmulatorProcess replaying({"--replay", trace});
    const SessionResult replayed = runSession(dir, "replayed", replaying.path(), "", steps);
    EXPECT_TRUE(replaying.waitForReport("the last exchange of the trace played"));
    ASSERT_EQ(replayed.calls.size(), recorded.calls.size());
    for (const std::size_t call : {0u, 1u, 2u, 4u}) {
        EXPECT_EQ(replayed.calls[call], recorded.calls[call]) << "call " << call + 1;
    }
}

// The rule for a request the trace does not expect next, case by case.
TEST(TraceReplay, RequestsOffTheTraceAreAnsweredByTheRuleAndReported) {
    TempDir dir;
    const std::string trace = dir.file("plain.trace");
    {
        EmulatorProcess recording;
        runSession(dir, "recorded", recording.path(), trace,
                   {"open:2:9600:1:1", "seq:91:2", "seq:208:10", "seq:37:1", "seq:91:2", "close"});
    }
    struct Case {
        const char *name;
        std::vector<std::string> steps;
        std::vector<std::string> results; // of the sequences, in order
        std::string report;               // what the emulator says
        std::string summary;
    };
    const std::vector<Case> cases{
        {"one request more",
         {"seq:91:2", "seq:82:1:" + std::string(42, '4'), "seq:208:10", "seq:37:1", "seq:91:2"},
         {"0", "24", "0", "0", "0"},
         "request 2 (sequence 82, mode 1, 21 parameter bytes) does not match line 5 of the trace "
         "(sequence 208, mode 10) nor any later one: answered NAK",
         "requests=5 played=4 mismatched=1 unplayable=0 left=0"},
        {"one request fewer",
         {"seq:91:2", "seq:37:1", "seq:91:2"},
         {"0", "0", "0"},
         "request 2 (sequence 37, mode 1, 0 parameter bytes) does not match line 5 of the trace "
         "(sequence 208, mode 10): played line 6 of the trace (sequence 37, mode 1), skipping 1 "
         "exchange",
         "requests=3 played=3 mismatched=1 unplayable=0 left=0"},
        {"past the end",
         {"seq:91:2", "seq:208:10", "seq:37:1", "seq:91:2", "seq:91:2"},
         {"0", "0", "0", "0", "24"},
         "request 5 (sequence 91, mode 2, 0 parameter bytes) comes after the end of the trace: "
         "answered NAK",
         "requests=5 played=4 mismatched=1 unplayable=0 left=0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorProcess replaying({"--replay", trace});
        std::vector<std::string> steps{"open:2:9600:1:1"};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        const SessionResult run = runSession(dir, "replayed", replaying.path(), "", steps);
        const auto calls = sequenceCalls(run);
        ASSERT_EQ(calls.size(), c.results.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(resultOf(calls[i]), c.results[i]) << calls[i];
        }
        EXPECT_TRUE(replaying.waitForReport(c.report));
        replaying.stop();
        EXPECT_TRUE(replaying.waitForReport(c.summary));
    }
}

// The recorded time to answer comes back, divided by --replay-speed.
TEST(TraceReplay, RecordedTimeToAnswerIsReplayedAndScaled) {
    TempDir dir;
    const std::string trace = dir.file("slow.trace");
    const std::vector<std::string> steps{"open:2:9600:1:2", "status:2", "close"};
    {
        EmulatorProcess recording({"--delay", "400"});
        runSession(dir, "recorded", recording.path(), trace, steps);
    }
    for (const auto &exchange : events(trace, "exchange")) {
        EXPECT_GE(std::stol(std::string(*exchange.field("ms"))), 400);
    }
    struct Case {
        const char *speed;
        long atLeastMs;
        long atMostMs;
    };
    // The bounds allow a loaded machine a lot; the two cases differ tenfold.
    for (const Case &c : {Case{"1", 390, 100000}, Case{"10", 0, 250}}) {
        SCOPED_TRACE(c.speed);
        EmulatorProcess replaying({"--replay", trace, "--replay-speed", c.speed});
        const SessionResult run = runSession(dir, "replayed", replaying.path(), "", steps);
        ASSERT_EQ(run.calls.size(), 4u);
        for (std::size_t i = 1; i <= 2; ++i) {
            EXPECT_EQ(resultOf(run.calls[i]), "0");
            EXPECT_GE(run.ms[i], c.atLeastMs);
            EXPECT_LE(run.ms[i], c.atMostMs);
        }
    }
}

// A trace that cannot be opened or written: one line on stderr, and every
// result, answer and text as without a trace (the same seed draws the same
// faults for the same requests).
TEST(TraceReplay, TraceThatCannotBeWrittenChangesNoResult) {
    TempDir dir;
    // A file may grow to 4 KiB; the full trace below is that already.
    const std::vector<std::string> steps{"fsize:4096", "open:2:9600:1:1", "status:30", "seq:37:1",
                                         "close"};
    const std::string full = dir.file("full.trace");
    std::ofstream(full, std::ios::binary) << std::string(4096, '\n');
    EmulatorProcess plainPrinter(kFaultyPrinter);
    const SessionResult plain = runSession(dir, "plain", plainPrinter.path(), "", steps);
    plainPrinter.stop();
    EXPECT_EQ(plain.errors, "");

    struct Case {
        std::string path;
        std::string says;
    };
    const std::vector<Case> cases{
        {dir.file("no-such-directory/session.trace"), "kestrane: trace off: cannot open"},
        {dir.file(""), "kestrane: trace off: cannot open"}, // a directory
        {full, "kestrane: trace off: cannot write \"" + full + "\": File too large"},
        {"/dev/full", "kestrane: trace off: cannot open \"/dev/full\": not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EmulatorProcess printer(kFaultyPrinter);
        const SessionResult traced = runSession(dir, "traced", printer.path(), c.path, steps);
        EXPECT_EQ(traced.calls, plain.calls);
        const auto said = lines(traced.errors);
        ASSERT_EQ(said.size(), 1u) << traced.errors;
        EXPECT_TRUE(said[0].starts_with(c.says)) << said[0];
    }
}

// The bytes of every read, without their times ("3:0601..,5:03" -> "0601..03").
std::string bytesRead(std::string_view received) {
    std::string bytes;
    std::size_t at = 0;
    while (at < received.size()) {
        const std::size_t colon = received.find(':', at);
        const std::size_t comma = std::min(received.find(',', at), received.size());
        if (colon < comma) {
            bytes += received.substr(colon + 1, comma - colon - 1);
        }
        at = comma + 1;
    }
    return bytes;
}

// A line over TCP is traced as a tty is: device= names the port's URL, and
// the requests and the bytes read are the same as on the emulator's own
// pseudo-terminal, byte for byte; on rfc2217:// the Telnet escapes (0xFF
// doubled) stay below the trace.
TEST(TraceReplay, NetworkLineIsTracedWithItsAddressAndTheLinesBytes) {
    ASSERT_TRUE(harness::Ser2net::installed()) << "scripts/install-deps.sh --test";
    TempDir dir;
    const std::vector<std::string> steps{"open:2:9600:1:1", "status:5", "seq:68:1:FF0DFF0A",
                                         "seq:208:10", "close"};
    const std::string ttyTrace = dir.file("tty.trace");
    {
        EmulatorProcess printer;
        runSession(dir, "tty", printer.path(), ttyTrace, steps);
    }
    const auto overTty = events(ttyTrace, "exchange");
    ASSERT_EQ(overTty.size(), 7u);
    for (const auto accepter :
         {harness::Ser2net::Accepter::Raw, harness::Ser2net::Accepter::Rfc2217}) {
        EmulatorProcess printer;
        harness::Ser2net server(printer.path(), accepter);
        SCOPED_TRACE(server.url());
        const std::string netTrace =
            dir.file(accepter == harness::Ser2net::Accepter::Raw ? "raw.trace" : "rfc2217.trace");
        const SessionResult run = runSession(dir, "net", server.url(), netTrace, steps);
        for (const std::string &call : sequenceCalls(run)) {
            EXPECT_EQ(resultOf(call), "0") << call;
        }
        ASSERT_EQ(events(netTrace, "open").size(), 1u);
        EXPECT_EQ(*events(netTrace, "open")[0].field("device"), server.url());
        const auto overNet = events(netTrace, "exchange");
        ASSERT_EQ(overNet.size(), overTty.size());
        for (std::size_t i = 0; i < overNet.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(*overNet[i].field("request"), *overTty[i].field("request"));
            EXPECT_EQ(bytesRead(*overNet[i].field("received")),
                      bytesRead(*overTty[i].field("received")));
            EXPECT_NE(bytesRead(*overNet[i].field("received")), "");
        }
        EXPECT_NE(bytesRead(*overNet.back().field("received")).find("FF0DFF0A"), std::string::npos);
    }
}

const std::vector<std::string> kShortSession{"open:2:9600:1:1", "status:3", "close"};

// The session without a trace, against a printer without faults: what a
// traced one must return too.
SessionResult untracedSession(const TempDir &dir, const std::vector<std::string> &steps) {
    EmulatorProcess printer;
    SessionResult plain = runSession(dir, "plain", printer.path(), "", steps);
    printer.stop();
    return plain;
}

// A session whose trace the library refuses: every call returns as without
// a trace, and one line on standard error says why.
void expectRefused(const TempDir &dir, const SessionResult &plain,
                   const std::vector<std::string> &steps, const std::string &tracePath,
                   const std::string &says) {
    EmulatorProcess printer;
    const SessionResult traced = runSession(dir, "traced", printer.path(), tracePath, steps);
    EXPECT_EQ(traced.calls, plain.calls);
    const auto said = lines(traced.errors);
    ASSERT_EQ(said.size(), 1u) << traced.errors;
    EXPECT_EQ(said[0], "kestrane: trace off: cannot open \"" + tracePath + "\": " + says);
}

// A pipe and its read end, the write end left open across exec (the session
// inherits it, and names it as /dev/fd/N).
struct InheritedPipe {
    int read = -1;
    int write = -1;
    InheritedPipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2");
        }
        read = fds[0];
        write = fds[1];
        ::fcntl(write, F_SETFD, 0);
    }
    ~InheritedPipe() {
        ::close(read);
        ::close(write);
    }
    std::string writePath() const { return "/dev/fd/" + std::to_string(write); }
};

// A FIFO or a pipe as the trace: the library neither waits for a reader that
// is missing or never reads, nor dies of SIGPIPE when the reader has gone.
// The trace is refused before a byte is written.
TEST(TraceReplay, TraceOnAFifoOrAPipeNeitherBlocksNorKills) {
    TempDir dir;
    // Lines enough to fill a pipe many times over.
    const std::vector<std::string> steps{"open:2:9600:1:1", "status:800", "close"};
    const SessionResult plain = untracedSession(dir, steps);
    ASSERT_EQ(plain.calls.size(), 802u);

    {
        SCOPED_TRACE("a FIFO without a reader");
        const std::string fifo = dir.file("unread.fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        expectRefused(dir, plain, steps, fifo, "not a regular file");
    }
    {
        SCOPED_TRACE("a FIFO whose reader never reads");
        const std::string fifo = dir.file("stuck.fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        expectRefused(dir, plain, steps, fifo, "not a regular file");
        ::close(reader);
    }
    {
        SCOPED_TRACE("a pipe whose reader never reads");
        const InheritedPipe pipe;
        expectRefused(dir, plain, steps, pipe.writePath(), "a symbolic link, not followed");
    }
    {
        SCOPED_TRACE("a pipe whose reader has gone");
        InheritedPipe pipe;
        ::close(pipe.read);
        pipe.read = -1;
        expectRefused(dir, plain, steps, pipe.writePath(), "a symbolic link, not followed");
    }
}

// A trace planted by someone else: a link (to a file, or to where a file
// would be made) is not followed, and a file of another user's is not
// written; each is refused and left as it was.
TEST(TraceReplay, TraceFollowsNoLinkAndWritesNoOtherUsersFile) {
    TempDir dir;
    const SessionResult plain = untracedSession(dir, kShortSession);

    const std::string kept = "someone's file\n";
    const std::string target = dir.file("target");
    std::ofstream(target, std::ios::binary) << kept;
    {
        SCOPED_TRACE("a link to a file");
        const std::string link = dir.file("to-file.trace");
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        expectRefused(dir, plain, kShortSession, link, "a symbolic link, not followed");
        EXPECT_EQ(readFile(target), kept);
    }
    {
        SCOPED_TRACE("a link to no file yet");
        const std::string missing = dir.file("would-be-made");
        const std::string link = dir.file("dangling.trace");
        ASSERT_EQ(::symlink(missing.c_str(), link.c_str()), 0);
        expectRefused(dir, plain, kShortSession, link, "a symbolic link, not followed");
        EXPECT_NE(::access(missing.c_str(), F_OK), 0) << missing << " was made";
    }
    if (::geteuid() != 0) {
        std::puts("a file of another user's: not tried, it needs root to give a file away");
        return;
    }
    {
        SCOPED_TRACE("a file of another user's");
        const passwd *nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        const std::string theirs = dir.file("theirs.trace");
        std::ofstream(theirs, std::ios::binary) << kept;
        ASSERT_EQ(::chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
        expectRefused(dir, plain, kShortSession, theirs,
                      "owned by another user (uid " + std::to_string(nobody->pw_uid) + ")");
        EXPECT_EQ(readFile(theirs), kept);
    }
}

// SIGKILL while the library waits for a reply: the trace holds every exchange
// finished before, each line whole, and the replay reads it.
TEST(TraceReplay, TraceOfAKilledProcessIsReadableUpToTheKill) {
    TempDir dir;
    const std::string trace = dir.file("killed.trace");
    EmulatorProcess printer;
    const Session session =
        startSession(dir, "killed", printer.path(), trace, {"open:2:9600:1:5", "loop"});
    // Let it run, then silence the printer: the next request waits for 5 s.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (lines(readFile(trace)).size() < 200 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    printer.signal(SIGUSR1);
    ASSERT_TRUE(printer.waitForReport("printer-emulator: silent"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(session.pid, SIGKILL);
    int status = 0;
    ::waitpid(session.pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const std::string text = readFile(trace);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n'); // no line cut off
    const auto exchanges = events(trace, "exchange");
    std::vector<std::string> printed;
    for (const std::string &line : lines(readFile(session.out))) {
        if (line.starts_with("status ")) {
            printed.push_back(line);
        }
    }
    // Each call the session saw return is in the trace; the one it was
    // killed in is not.
    EXPECT_GE(exchanges.size(), 150u);
    EXPECT_EQ(exchanges.size(), printed.size());
    for (const auto &exchange : exchanges) {
        EXPECT_EQ(*exchange.field("result"), "0");
    }
    std::string error;
    const auto readBack = emulator::readTrace(trace, error);
    ASSERT_TRUE(readBack) << error;
    EXPECT_EQ(readBack->size(), exchanges.size());
}

// Waits until the session has printed at least count lines that contain part.
bool waitForCalls(const Session &session, std::size_t count, const std::string &part) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        std::size_t found = 0;
        for (const std::string &line : lines(readFile(session.out))) {
            found += line.find(part) != std::string::npos ? 1 : 0;
        }
        if (found >= count) {
            return true;
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The emulator killed in the middle of a session and started again on the
// same link: the trace records the loss after the exchange that met it, and
// the return ahead of the exchange it brought, with nothing sent between;
// the replay reads such a trace and plays every exchange that sent a request.
TEST(TraceReplay, LostLineAndItsReturnAreRecordedAndTheTraceReplays) {
    TempDir dir;
    const std::string trace = dir.file("lost.trace");
    const std::string link = dir.file("printer");
    auto first = std::make_unique<EmulatorProcess>(std::vector<std::string>{"--link", link});
    const Session session = startSession(
        dir, "lost", link, trace,
        {"open:2:9600:1:1", "until:28:30", "status:5", "until:0:30", "status:3", "close"});
    ASSERT_TRUE(waitForCalls(session, 50, "result=0 "));
    // The link first leads nowhere, so that the killed emulator's terminal,
    // which another test may get next, is never opened again.
    const std::string moved = link + ".new";
    std::filesystem::create_symlink(dir.file("gone"), moved);
    std::filesystem::rename(moved, link);
    first->killNow();
    ASSERT_TRUE(waitForCalls(session, 5, "utracona"));
    EmulatorProcess second({"--link", link});
    const SessionResult run = finish(session);

    // The session: the loss, requests failing while the line is lost, and
    // requests answered again with no open between.
    const auto calls = sequenceCalls(run);
    std::size_t lostAt = 0;
    while (lostAt < calls.size() && resultOf(calls[lostAt]) == "0") {
        ++lostAt;
    }
    ASSERT_LT(lostAt + 6, calls.size());
    EXPECT_NE(calls[lostAt].find("B\xB3\xB9"), std::string::npos) << calls[lostAt];
    std::size_t backAt = lostAt + 1;
    for (; backAt < calls.size() && resultOf(calls[backAt]) == "28"; ++backAt) {
        EXPECT_NE(calls[backAt].find("Linia portu COM2 (DEVICE) utracona, ponawiam po"),
                  std::string::npos)
            << calls[backAt];
    }
    ASSERT_GE(backAt, lostAt + 6);
    ASSERT_EQ(calls.size(), backAt + 4);
    for (std::size_t i = backAt; i < calls.size(); ++i) {
        EXPECT_EQ(resultOf(calls[i]), "0") << calls[i];
    }
    EXPECT_EQ(events(trace, "open").size(), 1u);

    // The trace: every call, one loss right after the exchange that met it,
    // one return right before the exchange it brought.
    std::vector<trace_format::EventLine> all;
    for (const std::string &line : lines(readFile(trace))) {
        if (auto event = trace_format::parseEventLine(line)) {
            all.push_back(*event);
        }
    }
    std::vector<std::size_t> exchangeAt;
    std::size_t lostLine = 0;
    std::size_t backLine = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].event == "exchange") {
            exchangeAt.push_back(i);
        } else if (all[i].event == "line-lost") {
            EXPECT_EQ(lostLine, 0u) << "a second loss";
            lostLine = i;
        } else if (all[i].event == "line-back") {
            EXPECT_EQ(backLine, 0u) << "a second return";
            backLine = i;
        }
    }
    ASSERT_EQ(exchangeAt.size(), calls.size());
    ASSERT_EQ(lostLine, exchangeAt[lostAt] + 1);
    ASSERT_EQ(backLine + 1, exchangeAt[backAt]);
    const auto &lost = all[lostLine];
    EXPECT_EQ(*lost.field("port"), "2");
    EXPECT_EQ(*lost.field("device"), link);
    EXPECT_EQ(std::string(*lost.field("error")), std::string(*all[lostLine - 1].field("error")));
    EXPECT_TRUE(lost.field("error")->starts_with("Błąd linii na porcie COM2 (" + link + ")"))
        << *lost.field("error");
    const auto &back = all[backLine];
    EXPECT_EQ(*back.field("port"), "2");
    EXPECT_EQ(*back.field("device"), link);
    // Each request while the line was lost tried once; the last one brought it.
    EXPECT_EQ(*back.field("attempts"), std::to_string(backAt - lostAt));
    EXPECT_TRUE(back.field("lost-ms"));
    EXPECT_TRUE(back.field("ms"));
    for (std::size_t i = lostAt + 1; i < backAt; ++i) {
        EXPECT_EQ(*all[exchangeAt[i]].field("request"), "-");
        EXPECT_EQ(*all[exchangeAt[i]].field("port"), "2");
    }

    // The replay reads it: the exchanges that sent a request, in order. The
    // one that met the loss read nothing, and a replayed request to it waits
    // in vain; the rest are answered as recorded.
    std::string error;
    const auto recorded = emulator::readTrace(trace, error);
    ASSERT_TRUE(recorded) << error;
    const std::size_t sent = calls.size() - (backAt - lostAt - 1);
    ASSERT_EQ(recorded->size(), sent);
    EmulatorProcess replaying({"--replay", trace});
    const SessionResult replayed =
        runSession(dir, "replayed", replaying.path(), "",
                   {"open:2:9600:1:1", "status:" + std::to_string(sent)});
    const auto replayedCalls = sequenceCalls(replayed);
    ASSERT_EQ(replayedCalls.size(), sent);
    for (std::size_t i = 0; i < sent; ++i) {
        EXPECT_EQ(resultOf(replayedCalls[i]), i == lostAt ? "21" : "0") << replayedCalls[i];
    }
    replaying.stop();
    EXPECT_TRUE(replaying.waitForReport("replay: requests=" + std::to_string(sent) +
                                        " played=" + std::to_string(sent) +
                                        " mismatched=0 unplayable=1 left=0"));
}

// An event line as the library builds it, field by field, reads back with
// its fields in order; a quoted text keeps its blanks and equals signs.
TEST(TraceFormat, AppendedFieldsReadBackInOrder) {
    std::string line = "2026-12-16T06:52:01.123Z exchange";
    trace_format::appendField(line, trace_format::field::kPort, trace_format::kNone);
    trace_format::appendField(line, trace_format::field::kRequest, "02015B02000019BE03");
    trace_format::appendField(line, trace_format::field::kError, trace_format::quote("a b=\"c\""));
    EXPECT_EQ(line, "2026-12-16T06:52:01.123Z exchange port=- request=02015B02000019BE03 "
                    "error=\"a b=\\\"c\\\"\"");
    const auto parsed = trace_format::parseEventLine(line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->event, "exchange");
    const std::vector<std::pair<std::string, std::string>> fields{
        {"port", "-"}, {"request", "02015B02000019BE03"}, {"error", "a b=\"c\""}};
    EXPECT_EQ(parsed->fields, fields);
}

// Texts survive the quoting of the format, and the replay's reader refuses
// what is not a trace of this version, naming the line.
TEST(TraceFormat, QuotedTextsComeBackAndBrokenTracesAreRefused) {
    const std::string text = "a \"quoted\" \\ back\tslash, \x01 and \xC5\x82\xC3\xB3"
                             "d\x7F";
    const auto line = trace_format::parseEventLine(
        "2026-12-16T06:52:01.123Z open port=2 error=" + trace_format::quote(text) + " ms=3");
    ASSERT_TRUE(line);
    EXPECT_EQ(*line->field("error"), text);
    EXPECT_EQ(*line->field("ms"), "3");
    EXPECT_EQ(trace_format::quote(text).find('\t'), std::string::npos);

    TempDir dir;
    const std::string header = "kestrane-trace 1\n";
    const std::string exchange = "2026-12-16T06:52:01.123Z exchange port=2 sequence=91 mode=2 ";
    struct Case {
        std::string content;
        std::string error;
    };
    const std::vector<Case> cases{
        {"", "not a trace of format \"kestrane-trace 1\""},
        {"kestrane-trace 2\n", "not a trace of format \"kestrane-trace 1\""},
        {header + "2026-12-16T06:52:01.123Z session pid=1\nnonsense\n", ":3: not a line"},
        {header + exchange + "request=02015B sent=0 received=- result=21 ms=1000\n",
         ":2: a broken exchange line"},
        {header + exchange + "request=02015B02000019BE03 sent=0 received=1:0G result=0 ms=1\n",
         ":2: a broken exchange line"},
        {header + exchange + "request=02015B02000019BE03 sent=0 result=0 ms=1\n",
         ":2: a broken exchange line"},
        {header + "2026-12-16T06:52:01.123Z close port=2 error=\"unclosed\n", ":2: not a line"},
        // What a flood left out: a count, and a place within the bytes kept.
        {header + exchange +
             "request=02015B02000019BE03 sent=0 received=0:3031 result=21 ms=2 left-out=5\n",
         ":2: a broken exchange line"},
        {header + exchange +
             "request=02015B02000019BE03 sent=0 received=0:3031 result=21 ms=2 left-out=5 "
             "left-out-after=3\n",
         ":2: a broken exchange line"},
        {header + exchange +
             "request=02015B02000019BE03 sent=0 received=0:3031 result=21 ms=2 left-out=-1 "
             "left-out-after=1\n",
         ":2: a broken exchange line"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        const std::string path = dir.file("broken.trace");
        std::ofstream(path, std::ios::binary) << c.content;
        std::string error;
        EXPECT_FALSE(emulator::readTrace(path, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    const auto flood = emulator::parseTrace(
        header + exchange +
            "request=02015B02000019BE03 sent=0 received=0:3031,1999:3233 result=21 ms=2000 "
            "left-out=700 left-out-after=2\n",
        "flood.trace", error);
    ASSERT_TRUE(flood) << error;
    ASSERT_EQ(flood->size(), 1u);
    EXPECT_EQ(flood->front().bytes, (std::vector<std::uint8_t>{0x30, 0x31, 0x32, 0x33}));
    EXPECT_FALSE(emulator::readTrace(dir.file("missing.trace"), error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

} // namespace
